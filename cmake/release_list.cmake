# What package/release.list says of the processor a preset builds for, read
# by the cross builds' toolchain file (linux-gnu.cmake) and by CMakeLists.txt,
# so that a processor is described there once. The presets name themselves
# in MENU_PRESET, as the list names them.
#
# menu_release_cpu(PRESET): for PRESET's cpu line and files, sets
#   MENU_CPU_FOUND       TRUE when the list has a cpu line of PRESET;
#   MENU_CPU_IDENTITY    its IDENTITY field (package/identity reads it);
#   MENU_CPU_COMPILER    its COMPILER, the C++ compiler's command;
#   MENU_CPU_TRIPLET     the compiler's GNU triplet (the command less its
#                        "-g++..."), whose first part is the processor;
#   MENU_CPU_LINK        its LINK: static-pie or static;
#   MENU_CPU_DEB_ARCH    the Architecture of the preset's first .deb;
#   MENU_CPU_RPM_ARCH    the arch of its .rpm;
#   MENU_CPU_TARBALL     its tarball's name less .tar.gz, VERSION as
#                        PROJECT_VERSION (or MENU_CPU_VERSION) says.
get_filename_component(menu_release_list ${CMAKE_CURRENT_LIST_DIR}/../package/release.list ABSOLUTE)
function(menu_release_cpu preset)
  file(STRINGS ${menu_release_list} lines REGEX "^[^#]")
  set(found FALSE)
  foreach(name IDENTITY COMPILER TRIPLET LINK DEB_ARCH RPM_ARCH TARBALL)
    set(${name} "")
  endforeach()
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    list(GET fields 0 first)
    list(GET fields 1 of)
    if(NOT of STREQUAL preset)
      continue()
    endif()
    if(first STREQUAL "cpu" AND count EQUAL 5)
      set(found TRUE)
      list(GET fields 2 IDENTITY)
      list(GET fields 3 COMPILER)
      list(GET fields 4 LINK)
      string(REGEX REPLACE "-g\\+\\+[^-]*(-.*)?$" "" TRIPLET "${COMPILER}")
    elseif(count EQUAL 3)
      list(GET fields 2 arch)
      if(first MATCHES "\\.deb$" AND DEB_ARCH STREQUAL "")
        set(DEB_ARCH ${arch})
      elseif(first MATCHES "\\.rpm$" AND RPM_ARCH STREQUAL "")
        set(RPM_ARCH ${arch})
      elseif(first MATCHES "^(.*)\\.tar\\.gz$")
        set(TARBALL ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  set(version ${PROJECT_VERSION})
  if(DEFINED MENU_CPU_VERSION)
    set(version ${MENU_CPU_VERSION})
  endif()
  string(REPLACE VERSION "${version}" TARBALL "${TARBALL}")
  if(found AND NOT LINK MATCHES "^(static-pie|static)$")
    message(FATAL_ERROR "package/release.list: the link of ${preset} is '${LINK}', not static-pie or static")
  endif()
  set(MENU_CPU_FOUND ${found} PARENT_SCOPE)
  foreach(name IDENTITY COMPILER TRIPLET LINK DEB_ARCH RPM_ARCH TARBALL)
    set(MENU_CPU_${name} "${${name}}" PARENT_SCOPE)
  endforeach()
endfunction()
