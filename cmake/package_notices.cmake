# The notices of the libraries a shipped program is linked with, for the
# packages: what went in is checked against them from the link map at each
# packing (link_map.cmake), and the .deb gets Built-Using
# (package_built_using.cmake). Included by CMakeLists.txt before CPack.

# debian_package(FILE PREFIX SOURCE): the Debian package that holds FILE, as
# the compiler finds it: PREFIX_PACKAGE, PREFIX_VERSION (the version of its
# source, SOURCE, or for a cross package, the one of SOURCE that its
# Built-Using names) and PREFIX_COPYRIGHT, its copyright file. Empty where
# dpkg knows none.
function(debian_package file prefix source)
  set(package "")
  set(version "")
  set(copyright "")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  get_filename_component(path "${path}" REALPATH)
  find_program(DPKG_QUERY dpkg-query)
  if(DPKG_QUERY AND IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    execute_process(COMMAND ${DPKG_QUERY} -S "${path}" OUTPUT_VARIABLE owner ERROR_QUIET)
    if(owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
      set(package ${CMAKE_MATCH_1})
      execute_process(COMMAND ${DPKG_QUERY} -W -f "\${source:Package} \${source:Version}\n\${Built-Using}\n"
                              "${package}${CMAKE_MATCH_2}"
                      OUTPUT_VARIABLE fields ERROR_QUIET)
      # A cross package is built from its own source, out of the one named here.
      if(fields MATCHES "\n(.*, )?${source} \\(= ([^)]+)\\)")
        set(version ${CMAKE_MATCH_2})
      elseif(fields MATCHES "^${source} ([^\n]+)\n")
        set(version ${CMAKE_MATCH_1})
      endif()
      # A -dev package may leave its documents to the library's package.
      string(REGEX REPLACE "-dev(-|$)" "\\1" library ${package})
      foreach(candidate ${package} ${library})
        if(NOT copyright AND EXISTS /usr/share/doc/${candidate}/copyright)
          set(copyright /usr/share/doc/${candidate}/copyright)
        endif()
      endforeach()
    endif()
  endif()
  set(${prefix}_PACKAGE "${package}" PARENT_SCOPE)
  set(${prefix}_VERSION "${version}" PARENT_SCOPE)
  set(${prefix}_COPYRIGHT "${copyright}" PARENT_SCOPE)
endfunction()

if(MINGW)
  debian_package(crt2.o mingw mingw-w64)
  set(MENU_MINGW_VERSION "${mingw_VERSION}" CACHE STRING "The version of mingw-w64 linked")
  set(MENU_MINGW_COPYRIGHT "${mingw_COPYRIGHT}" CACHE FILEPATH "mingw-w64's copyright file, to ship")
  set(notices ${PROJECT_BINARY_DIR}/package/NOTICE ${PROJECT_BINARY_DIR}/package/mingw-w64-copyright)
  configure_file(package/NOTICE-windows.in package/NOTICE @ONLY)
  if(EXISTS "${MENU_MINGW_COPYRIGHT}")
    configure_file(${MENU_MINGW_COPYRIGHT} package/mingw-w64-copyright COPYONLY)
  else()
    message(WARNING "No copyright file of mingw-w64: set MENU_MINGW_COPYRIGHT; packing fails without it")
  endif()
  install(FILES ${notices} DESTINATION . OPTIONAL)
else()
  debian_package(libc.a glibc glibc)
  set(MENU_GLIBC_VERSION "${glibc_VERSION}" CACHE STRING
      "The version of Debian's glibc linked, for the notice and the .deb's Built-Using")
  set(MENU_GLIBC_COPYRIGHT "${glibc_COPYRIGHT}" CACHE FILEPATH "The C library's copyright file, to ship")
  set(MENU_LGPL /usr/share/common-licenses/LGPL-2.1 CACHE FILEPATH "The text of the LGPL 2.1, to ship")
  set(notices ${PROJECT_BINARY_DIR}/package/NOTICE ${PROJECT_BINARY_DIR}/package/glibc-copyright)
  configure_file(package/NOTICE.in package/NOTICE @ONLY)
  configure_file(package/copyright.in package/copyright @ONLY)
  foreach(file MENU_GLIBC_COPYRIGHT MENU_LGPL)
    if(NOT EXISTS "${${file}}")
      message(WARNING "No file at ${file}=${${file}}: packing fails without it")
    endif()
  endforeach()
  if(NOT MENU_GLIBC_VERSION)
    message(WARNING "No Debian package holds the C library linked: set MENU_GLIBC_VERSION; "
                    "packing fails without it")
  endif()
  if(EXISTS "${MENU_GLIBC_COPYRIGHT}")
    configure_file(${MENU_GLIBC_COPYRIGHT} package/glibc-copyright COPYONLY)
  endif()
  if(EXISTS "${MENU_LGPL}")
    configure_file(${MENU_LGPL} package/LGPL-2.1 COPYONLY)
  endif()
  # Every package carries the notices; the .deb refers to Debian's own copy
  # of the LGPL, as Debian's packages do, and lintian wants no other.
  install(FILES ${notices} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT notice OPTIONAL)
  install(FILES ${PROJECT_BINARY_DIR}/package/LGPL-2.1 DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT lgpl OPTIONAL)
  set(CPACK_MENU_GLIBC_VERSION "${MENU_GLIBC_VERSION}")
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_built_using.cmake)
  list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_built_using.cmake)
endif()

if(MENU_LINK_MAP)
  set(CPACK_MENU_LINK_MAP ${PROJECT_BINARY_DIR}/menu.map)
endif()
set(CPACK_MENU_NOTICES ${notices})
set(CPACK_MENU_PROGRAM ${PROJECT_BINARY_DIR}/menu${CMAKE_EXECUTABLE_SUFFIX})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/link_map.cmake)
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(WARNING "CMake ${CMAKE_VERSION} runs no script around packing: its packages' link map "
                  "goes unchecked, and the .deb has no Built-Using. CMake 3.19 or later does both.")
endif()
