# Writes the notices of a static Linux program from what its link map shows
# went in, so that each names its own program's parts, whatever the
# processor and however it is linked (-static-pie brings rcrt1.o and
# crtbeginS.o, -static crt1.o and crtbeginT.o):
#   @MENU_GLIBC_MEMBERS@  the GNU C library's: its archives with a member in
#                         the program, then its objects, in the map's order;
#   @MENU_GCC_MEMBERS@    the same of GCC's runtime library;
#   @MENU_BSD_MEMBERS@    the C library's members from 4.4BSD
#                         (package/glibc-bsd-members), a line each, PREFIX
#                         before each.
# A file is the C library's when it lies in the folder of the libc.a the
# compiler finds (GLIBC_DIR), GCC's when in the folder of its libgcc.a
# (GCC_DIR). Anything else is left to link_map.cmake, which fails packing on
# what the notices do not name. Run by the build after the link:
#   cmake -D MAP=menu.map -D GLIBC_DIR=... -D GCC_DIR=... -D BSD=package/glibc-bsd-members
#         -D "FILES=IN=OUT=PREFIX;..." -P cmake/notice_members.cmake
cmake_policy(VERSION 3.16...3.31)
include(${CMAKE_CURRENT_LIST_DIR}/link_map_read.cmake)
link_map_read("${MAP}")
file(STRINGS "${BSD}" bsd_lines REGEX "^[^#]")
set(archives "")
set(objects "")
set(members "")
set(ordered_archives "")
foreach(member IN LISTS link_map_members)
  string(REGEX MATCH "^(.*)\\(([^)]+)\\)$" member "${member}")
  get_filename_component(archive "${CMAKE_MATCH_1}" REALPATH)
  list(APPEND archives "${archive}")
  list(APPEND members "${archive}(${CMAKE_MATCH_2})")
endforeach()
foreach(input IN LISTS link_map_loads)
  if(input MATCHES "^/.+\\.(a|o)$")
    get_filename_component(input "${input}" REALPATH)
    if(input MATCHES "\\.a$" AND input IN_LIST archives)
      list(APPEND ordered_archives "${input}")
    elseif(input MATCHES "\\.o$")
      list(APPEND objects "${input}")
    endif()
  endif()
endforeach()
if(NOT ordered_archives)
  message(FATAL_ERROR "${MAP}: no archive with a member in the program: no whole link map")
endif()
list(REMOVE_DUPLICATES ordered_archives)
get_filename_component(GLIBC_DIR "${GLIBC_DIR}" REALPATH)
get_filename_component(GCC_DIR "${GCC_DIR}" REALPATH)
foreach(library GLIBC GCC)
  set(names "")
  foreach(input IN LISTS ordered_archives objects)
    get_filename_component(folder "${input}" DIRECTORY)
    if(folder STREQUAL "${${library}_DIR}")
      get_filename_component(name "${input}" NAME)
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(JOIN names ", " MENU_${library}_MEMBERS)
endforeach()

set(bsd "")
foreach(entry IN LISTS bsd_lines)
  string(REGEX MATCH "^([^ ]+) +([^ ]+)$" entry "${entry}")
  set(member "${CMAKE_MATCH_1}")
  set(source "${CMAKE_MATCH_2}")
  foreach(found IN LISTS members)
    if(found STREQUAL "${GLIBC_DIR}/libc.a(${member})")
      list(APPEND bsd "${member}, of ${source}")
      break()
    endif()
  endforeach()
endforeach()
if(NOT bsd)
  set(bsd "(none)")
endif()

foreach(file IN LISTS FILES)
  string(REPLACE "=" ";" file "${file}")
  list(GET file 0 in)
  list(GET file 1 out)
  list(GET file 2 prefix)
  string(REPLACE "+" " " prefix "${prefix}")
  list(JOIN bsd "\n${prefix}" MENU_BSD_MEMBERS)
  set(MENU_BSD_MEMBERS "${prefix}${MENU_BSD_MEMBERS}")
  configure_file("${in}" "${out}" @ONLY)
endforeach()
