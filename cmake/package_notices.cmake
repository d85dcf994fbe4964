# The notices of the libraries a shipped program is linked with, for the
# packages: what went in is checked against them from the link map at each
# packing (link_map.cmake), and the .deb gets Built-Using
# (package_built_using.cmake). Included by CMakeLists.txt before CPack.

include(${CMAKE_CURRENT_LIST_DIR}/linked_packages.cmake)

# debian_package(FILE PREFIX SOURCE): the Debian package that holds FILE, as
# the compiler finds it: PREFIX_PACKAGE, PREFIX_VERSION (the version of its
# source, SOURCE, a regular expression, or for a cross package, the one of
# SOURCE that its Built-Using names), PREFIX_SOURCE (that source's name) and
# PREFIX_COPYRIGHT, its copyright file. Empty where dpkg knows none.
function(debian_package file prefix source)
  set(package "")
  set(copyright "")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    debian_owners(owner "${path}")
    string(REGEX REPLACE "^.*=" "" package "${owner}")
  endif()
  debian_fields("${package}" "${source}" found)
  string(REPLACE " " ";" code "${found_CODE}")
  list(APPEND code "" "")
  list(GET code 0 name)
  list(GET code 1 version)
  # A -dev package may leave its documents to the library's package.
  string(REGEX REPLACE ":.*$" "" plain "${package}")
  string(REGEX REPLACE "-dev(-|$)" "\\1" library "${plain}")
  foreach(candidate ${plain} ${library})
    if(NOT copyright AND EXISTS /usr/share/doc/${candidate}/copyright)
      set(copyright /usr/share/doc/${candidate}/copyright)
    endif()
  endforeach()
  set(${prefix}_PACKAGE "${package}" PARENT_SCOPE)
  set(${prefix}_VERSION "${version}" PARENT_SCOPE)
  set(${prefix}_SOURCE "${name}" PARENT_SCOPE)
  set(${prefix}_COPYRIGHT "${copyright}" PARENT_SCOPE)
endfunction()

# linked_version(VARIABLE PREFIX WHAT): VARIABLE, the version of the source
# a debian_package PREFIX holds, read again at every configure, as an
# upgrade of the package changes it; unless the builder set the cache entry
# VARIABLE, whose value then stands. Either way packing checks it against
# the package that holds what the link map shows (link_map.cmake), so that
# the notices, Built-Using and the sources gathered name no other.
macro(linked_version variable prefix what)
  set(${variable} "" CACHE STRING
      "The version of Debian's ${what} linked, for the notices and the SBOM; empty: read from dpkg at every configure")
  if(NOT ${variable})
    set(${variable} "${${prefix}_VERSION}")
  endif()
  if(${prefix}_PACKAGE)
    list(APPEND CPACK_MENU_LINKED "${${prefix}_PACKAGE}=${${prefix}_SOURCE}=${${variable}}")
  endif()
endmacro()

set(CPACK_MENU_LINKED "")
if(MINGW)
  debian_package(crt2.o mingw mingw-w64)
  linked_version(MENU_MINGW_VERSION mingw mingw-w64)
  debian_package(libgcc.a gcc "gcc-[0-9]+")
  linked_version(MENU_GCC_VERSION gcc "GCC, its libgcc")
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
  linked_version(MENU_GLIBC_VERSION glibc "glibc, the C library")
  debian_package(libgcc.a gcc "gcc-[0-9]+")
  linked_version(MENU_GCC_VERSION gcc "GCC, its libgcc")
  set(MENU_GLIBC_COPYRIGHT "${glibc_COPYRIGHT}" CACHE FILEPATH "The C library's copyright file, to ship")
  set(MENU_LGPL /usr/share/common-licenses/LGPL-2.1 CACHE FILEPATH "The text of the LGPL 2.1, to ship")
  set(notices ${PROJECT_BINARY_DIR}/package/NOTICE ${PROJECT_BINARY_DIR}/package/glibc-copyright)
  # The parts of the libraries in the program are read from its link map
  # after each link (notice_members.cmake), so each notice names its own
  # program's, however the processor links: kept for then, here.
  foreach(part GLIBC GCC BSD)
    set(MENU_${part}_MEMBERS "@MENU_${part}_MEMBERS@")
  endforeach()
  configure_file(package/NOTICE.in package/NOTICE.members @ONLY)
  configure_file(package/copyright.in package/copyright.members @ONLY)
  set(members_files "${PROJECT_BINARY_DIR}/package/NOTICE.members=${PROJECT_BINARY_DIR}/package/NOTICE=++++"
                    "${PROJECT_BINARY_DIR}/package/copyright.members=${PROJECT_BINARY_DIR}/package/copyright=+++")
  if(MENU_LINK_MAP)
    foreach(library libc.a libgcc.a)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      get_filename_component(path "${path}" DIRECTORY)
      list(APPEND member_dirs "${path}")
    endforeach()
    list(GET member_dirs 0 glibc_dir)
    list(GET member_dirs 1 gcc_dir)
    add_custom_command(OUTPUT package/NOTICE package/copyright
                       COMMAND ${CMAKE_COMMAND} -D MAP=${PROJECT_BINARY_DIR}/menu.map -D GLIBC_DIR=${glibc_dir}
                               -D GCC_DIR=${gcc_dir} -D BSD=${PROJECT_SOURCE_DIR}/package/glibc-bsd-members
                               "-DFILES=${members_files}" -P ${PROJECT_SOURCE_DIR}/cmake/notice_members.cmake
                       DEPENDS menu ${PROJECT_BINARY_DIR}/package/NOTICE.members
                               ${PROJECT_BINARY_DIR}/package/copyright.members
                               package/glibc-bsd-members cmake/notice_members.cmake cmake/link_map_read.cmake VERBATIM)
    add_custom_target(notices ALL DEPENDS package/NOTICE package/copyright)
  else() # no map to read: packing fails in any case (link_map.cmake)
    foreach(part GLIBC GCC BSD)
      set(MENU_${part}_MEMBERS "(not read: no link map)")
    endforeach()
    configure_file(package/NOTICE.in package/NOTICE @ONLY)
    configure_file(package/copyright.in package/copyright @ONLY)
  endif()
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
set(CPACK_MENU_CXX_COMPILER ${CMAKE_CXX_COMPILER}) # where there is no dpkg to ask
set(CPACK_MENU_VERSION ${PROJECT_VERSION})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/link_map.cmake)
# Every package made is checked by package/package_check.py's rules, its
# members against the install rules of this build; one that breaks a rule
# is removed (cmake/package_check.cmake).
set(CPACK_MENU_BINARY_DIR ${PROJECT_BINARY_DIR})
list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_check.cmake)
# The SBOM beside each package is written last, once the package's bytes
# are final: package_sbom.cmake fails packing when a script follows it.
list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_sbom.cmake)
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(WARNING "CMake ${CMAKE_VERSION} runs no script around packing: its packages' link map "
                  "goes unchecked, the .deb has no Built-Using, and no package gets its SBOM. "
                  "CMake 3.19 or later does all three.")
endif()
