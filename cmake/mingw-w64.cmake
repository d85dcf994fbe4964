# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX threads
# model); for 32-bit Windows when mingw-w64-i686.cmake names i686's tools.
# A preset names itself in MENU_PRESET, and its compiler is then the one
# its cpu line of package/release.list names (x86_64-w64-mingw32-g++-posix):
# the tools are that compiler's triplet's, with its suffix.
if(NOT MINGW_TARGET)
  set(MINGW_TARGET x86_64-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()
set(mingw_suffix -posix)
if(MENU_PRESET)
  # try_compile reads this file again, in a project of its own.
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MENU_PRESET)
  include(${CMAKE_CURRENT_LIST_DIR}/release_list.cmake)
  menu_release_cpu(${MENU_PRESET})
  if(NOT MENU_CPU_FOUND OR NOT MENU_CPU_COMPILER MATCHES "^(.*-w64-mingw32)-g\\+\\+(.*)$")
    message(FATAL_ERROR "package/release.list names no mingw-w64 compiler for ${MENU_PRESET}: '${MENU_CPU_COMPILER}'")
  endif()
  set(MINGW_TARGET ${CMAKE_MATCH_1})
  set(mingw_suffix "${CMAKE_MATCH_2}")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${MINGW_TARGET}-gcc${mingw_suffix})
set(CMAKE_CXX_COMPILER ${MINGW_TARGET}-g++${mingw_suffix})
set(CMAKE_RC_COMPILER ${MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
