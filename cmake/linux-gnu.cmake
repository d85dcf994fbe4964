# Cross-compiles for Linux with Debian's cross compiler that package/release.list
# names on the cpu line of the preset MENU_PRESET (the presets set it): the
# processor is the first part of the compiler's GNU triplet, the libraries
# and headers are Debian's for it, in /usr/TRIPLET, and qemu-user's
# qemu-PROCESSOR runs what it builds, unless the preset names another
# launcher in CMAKE_CROSSCOMPILING_EMULATOR (qemu-ppc64le for powerpc64le).
set(CMAKE_SYSTEM_NAME Linux)
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MENU_PRESET CMAKE_CROSSCOMPILING_EMULATOR)
if(NOT MENU_PRESET)
  message(FATAL_ERROR "cmake/linux-gnu.cmake: no MENU_PRESET, the preset whose cpu line of "
                      "package/release.list names the compiler: configure with a preset, or -DMENU_PRESET=")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release_list.cmake)
menu_release_cpu(${MENU_PRESET})
if(NOT MENU_CPU_FOUND)
  message(FATAL_ERROR "package/release.list has no cpu line of ${MENU_PRESET}")
endif()
string(REGEX REPLACE "-.*$" "" CMAKE_SYSTEM_PROCESSOR "${MENU_CPU_TRIPLET}")
set(CMAKE_CXX_COMPILER ${MENU_CPU_COMPILER})
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MENU_CPU_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
