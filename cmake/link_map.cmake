# Reads the link map of menu, as GNU ld writes it with -Map, and fails when
# a file went into the program that the notices handed out with it do not
# name: an archive member of a library, or an object file, other than menu's
# own (under CMakeFiles/menu.dir/). A notice names a file by its name alone,
# as a word: "libc.a", "crti.o".
#
# Run by CPack before it packs (CPACK_MENU_LINK_MAP, CPACK_MENU_NOTICES,
# CPACK_MENU_PROGRAM), and by hand or by CTest:
#   cmake -D MAP=build/portable/menu.map -D NOTICES="package/a;package/b" [-D PROGRAM=...] -P cmake/link_map.cmake
# CPack runs its scripts under no policy of the project's; the map's empty
# lines are list elements like any other.
cmake_policy(PUSH)
cmake_policy(SET CMP0007 NEW)
if(DEFINED CPACK_GENERATOR)
  set(MAP "${CPACK_MENU_LINK_MAP}")
  set(NOTICES "${CPACK_MENU_NOTICES}")
  set(PROGRAM "${CPACK_MENU_PROGRAM}")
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
file(STRINGS "${MAP}" lines)
set(heading "")
if(lines)
  list(GET lines 0 heading)
endif()
if(NOT heading MATCHES "^Archive member included")
  message(FATAL_ERROR "${MAP} is no GNU ld link map: it begins \"${heading}\"")
endif()
set(inputs "")
set(members 0)
set(objects 0)
set(output "no OUTPUT line: cut short")
set(in_members TRUE)
foreach(line IN LISTS lines)
  if(in_members)
    if(line MATCHES "^([^ ][^(]*\\.a)\\(([^)]+)\\)")
      list(APPEND inputs "${CMAKE_MATCH_1}")
      math(EXPR members "${members} + 1")
      continue()
    elseif(line MATCHES "^[A-Z]" AND NOT line MATCHES "^Archive member included")
      set(in_members FALSE)
    endif()
  endif()
  if(line MATCHES "^LOAD (.+)$")
    set(input "${CMAKE_MATCH_1}")
    if(NOT input MATCHES "\\.a$" AND NOT input MATCHES "^(linker stubs|dll stuff)$")
      math(EXPR objects "${objects} + 1")
      if(NOT input MATCHES "^CMakeFiles/menu\\.dir/")
        list(APPEND inputs "${input}")
      endif()
    endif()
  elseif(line MATCHES "^OUTPUT\\(")
    set(output "its OUTPUT line")
  endif()
endforeach()
# A static program takes members of its C library and loads objects of its
# own and the startup files: a map that lists none lists nothing checked.
if(members EQUAL 0 OR objects EQUAL 0 OR NOT output MATCHES "^its")
  message(FATAL_ERROR "${MAP} is no whole map of a program${for}: ${members} archive members, "
                      "${objects} objects loaded, ${output}")
endif()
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
list(JOIN named " " named)
message(STATUS "Link map ${MAP}: ${members} archive members, and the objects, from ${named}, "
               "each named in the notices${for}")
cmake_policy(POP)
