# Reads the link map of menu, as GNU ld writes it with -Map, and fails when
# a file went into the program that the notices handed out with it do not
# name: an archive member of a library, or an object file, other than menu's
# own (under CMakeFiles/menu.dir/, or the objects link-time optimisation
# makes of them, NAME.ltransN.ltrans.o and NAME.debug.temp.o in a temporary
# folder). A notice
# names a file by its name alone, as a word: "libc.a", "crti.o". Each such
# file is then matched by its path: it must be held by one of the Debian
# packages the notices were written from (LINKED, as package_notices.cmake
# found them at configure: PACKAGE=SOURCE=VERSION each), and that package
# must still hold the version of the source they name, so that no libc.a
# but Debian's, of the version named, passes as glibc. Where there is no
# dpkg to ask, the file must be the very one the compiler finds by that
# name (COMPILER).
#
# Run by CPack before it packs (CPACK_MENU_LINK_MAP, CPACK_MENU_NOTICES,
# CPACK_MENU_PROGRAM, CPACK_MENU_LINKED, CPACK_MENU_CXX_COMPILER), by
# package_sbom.cmake, which takes what it found (linked_owners), and by hand
# or by CTest:
#   cmake -D MAP=build/portable/menu.map -D NOTICES="package/a;package/b" [-D PROGRAM=...]
#         [-D LINKED="libc6-dev:amd64=glibc=2.36-9+deb12u15;..."] [-D COMPILER=g++] -P cmake/link_map.cmake
# Without LINKED, or COMPILER where there is no dpkg, the paths go
# unchecked, and it says so.
# CPack runs its scripts under no policy of the project's: these are its
# own (the map's empty lines are list elements like any other, CMP0007).
cmake_policy(PUSH)
cmake_policy(VERSION 3.16...3.31)
if(DEFINED CPACK_GENERATOR)
  set(MAP "${CPACK_MENU_LINK_MAP}")
  set(NOTICES "${CPACK_MENU_NOTICES}")
  set(PROGRAM "${CPACK_MENU_PROGRAM}")
  set(LINKED "${CPACK_MENU_LINKED}")
  set(COMPILER "${CPACK_MENU_CXX_COMPILER}")
  set(for " for the ${CPACK_GENERATOR} package")
endif()
if(NOT MAP)
  message(FATAL_ERROR "No link map${for}: what the program contains is read from it. "
                      "Configure with MENU_LINK_MAP=ON (the default).")
endif()
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "No link map at ${MAP}${for}")
endif()
# A map left from an earlier link says nothing of this program. ld writes
# the program after the map, so a moment after it.
if(PROGRAM AND EXISTS "${PROGRAM}")
  file(TIMESTAMP "${MAP}" map_time "%s")
  file(TIMESTAMP "${PROGRAM}" program_time "%s")
  math(EXPR after "${program_time} - ${map_time}")
  if(after GREATER 60)
    message(FATAL_ERROR "The link map ${MAP} is ${after} s older than ${PROGRAM}${for}")
  endif()
endif()

set(notice_text "")
foreach(notice IN LISTS NOTICES)
  if(NOT EXISTS "${notice}")
    message(FATAL_ERROR "No notice at ${notice}${for}")
  endif()
  file(READ "${notice}" text)
  string(APPEND notice_text " ${text} ")
endforeach()
if(notice_text STREQUAL "")
  message(FATAL_ERROR "No notices given to check ${MAP} against${for}")
endif()

# The members are the lines at the head of the map that begin with
# "ARCHIVE(MEMBER)", until the first heading; the objects are its LOAD lines
# that name no archive. ld's own inputs ("LOAD linker stubs", "LOAD dll
# stuff") are no file. ld writes OUTPUT(PROGRAM FORMAT) after the LOAD lines:
# a map without it was cut short, and what it lists says too little.
include(${CMAKE_CURRENT_LIST_DIR}/link_map_read.cmake)
link_map_read("${MAP}")
set(heading "")
if(link_map_lines)
  list(GET link_map_lines 0 heading)
endif()
if(NOT heading MATCHES "^Archive member included")
  message(FATAL_ERROR "${MAP} is no GNU ld link map: it begins \"${heading}\"")
endif()
set(inputs "")
list(LENGTH link_map_members members)
set(objects 0)
set(output "no OUTPUT line: cut short")
if(link_map_output)
  set(output "its OUTPUT line")
endif()
set(own_object FALSE)
set(lto_object FALSE)
foreach(member IN LISTS link_map_members)
  string(REGEX REPLACE "\\(.*$" "" archive "${member}")
  list(APPEND inputs "${archive}")
endforeach()
foreach(input IN LISTS link_map_loads)
  if(NOT input MATCHES "\\.a$" AND NOT input MATCHES "^(linker stubs|dll stuff)$")
    math(EXPR objects "${objects} + 1")
    # gcc's LTO compiles the program's own objects again, as ccXXXXXX.ltrans0.ltrans.o,
    # and with -g their early debug information as ccXXXXXX.debug.temp.o (NAME.* with
    # -save-temps): the libraries are no LTO objects.
    if(input MATCHES "^CMakeFiles/menu\\.dir/")
      set(own_object TRUE)
    elseif(input MATCHES "(^|/)[^/]+\\.(ltrans[0-9]+\\.ltrans|debug\\.temp)\\.o$")
      set(lto_object TRUE)
    else()
      list(APPEND inputs "${input}")
    endif()
  endif()
endforeach()
# A static program takes members of its C library and loads objects of its
# own and the startup files: a map that lists none lists nothing checked.
if(members EQUAL 0 OR objects EQUAL 0 OR NOT output MATCHES "^its")
  message(FATAL_ERROR "${MAP} is no whole map of a program${for}: ${members} archive members, "
                      "${objects} objects loaded, ${output}")
endif()
# LTO's objects are the program's own only beside the objects they were made of.
if(lto_object AND NOT own_object)
  message(FATAL_ERROR "${MAP} loads LTO objects, and none of menu's own (CMakeFiles/menu.dir/)${for}")
endif()
# Kept, each archive once a member, for package_sbom.cmake's counts.
set(linked_inputs "${inputs}")
list(REMOVE_DUPLICATES inputs)

set(unnamed "")
set(named "")
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME)
  string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" pattern "${name}")
  if(notice_text MATCHES "[^A-Za-z0-9_.+-]${pattern}[^A-Za-z0-9_+-]")
    list(APPEND named "${name}")
  else()
    list(APPEND unnamed "${input}")
  endif()
endforeach()
list(REMOVE_DUPLICATES named)
if(unnamed)
  list(JOIN unnamed "\n  " unnamed)
  list(JOIN NOTICES ", " notices)
  message(FATAL_ERROR "${MAP}: these went into the program, and ${notices} do not name them${for}:\n"
                      "  ${unnamed}")
endif()

# Matched by path: the package holding each, and the source version it holds.
include(${CMAKE_CURRENT_LIST_DIR}/linked_packages.cmake)
set(wrong "")
set(linked_owners "")
set(paths "paths unchecked: no LINKED, or no dpkg, and no COMPILER given")
if(LINKED AND DPKG_QUERY)
  set(expected "")
  set(holders "")
  foreach(entry IN LISTS LINKED)
    string(REGEX MATCH "^([^=]*)=([^=]*)=(.*)$" entry "${entry}")
    list(APPEND expected "${CMAKE_MATCH_1}")
    list(APPEND holders "${CMAKE_MATCH_1} (${CMAKE_MATCH_2} ${CMAKE_MATCH_3})")
  endforeach()
  list(JOIN holders ", " holders)
  set(paths "each held by one of ${holders}")
  debian_owners(linked_owners ${inputs})
  set(checked "")
  foreach(owned IN LISTS linked_owners)
    string(REGEX MATCH "^(.*)=([^=]*)$" owned "${owned}")
    set(input "${CMAKE_MATCH_1}")
    set(owner "${CMAKE_MATCH_2}")
    list(FIND expected "${owner}" at)
    if(owner STREQUAL "")
      list(APPEND wrong "${input}: held by no Debian package")
    elseif(at LESS 0)
      list(APPEND wrong "${input}: held by ${owner}, not by the packages the notices name, ${holders}")
    elseif(NOT owner IN_LIST checked)
      list(APPEND checked "${owner}")
      list(GET LINKED ${at} entry)
      string(REGEX MATCH "^[^=]*=([^=]*)=(.*)$" entry "${entry}")
      set(source "${CMAKE_MATCH_1}")
      set(version "${CMAKE_MATCH_2}")
      debian_fields("${owner}" "${source}" now)
      if(NOT now_CODE STREQUAL "${source} ${version}")
        list(APPEND wrong "${input}: ${owner} holds '${now_CODE}', and the notices name "
                          "${source} ${version}: configure again, or set the version the builder gave to it")
      endif()
    endif()
  endforeach()
elseif(COMPILER)
  set(paths "each the file ${COMPILER} finds by its name")
  foreach(input IN LISTS inputs)
    get_filename_component(name "${input}" NAME)
    execute_process(COMMAND ${COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    get_filename_component(found "${found}" REALPATH)
    get_filename_component(real "${input}" REALPATH)
    if(NOT found STREQUAL real)
      list(APPEND wrong "${input}: not the ${name} that ${COMPILER} finds, ${found}")
    endif()
  endforeach()
endif()
if(wrong)
  list(JOIN wrong "\n  " wrong)
  message(FATAL_ERROR "${MAP}: these went into the program from elsewhere than the notices say${for}:\n"
                      "  ${wrong}")
endif()

list(JOIN named " " named)
message(STATUS "Link map ${MAP}: ${members} archive members, and the objects, from ${named}, "
               "each named in the notices, ${paths}${for}")
cmake_policy(POP)
