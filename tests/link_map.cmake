# The link-map check (cmake/link_map.cmake) on the program's own map and
# notices, which it must pass, and on near-copies of them, each of which it
# must fail, naming what is wrong; given the build's CPack configuration,
# packing too; and its own judging, given checks that fail naming nothing
# or pass everything:
#   cmake -D CHECK=cmake/link_map.cmake -D MAP=menu.map -D NOTICES="a;b" -D WORK=dir
#         [-D PACK_CONFIG=CPackConfig.cmake -D CPACK=cpack] -P link_map.cmake
foreach(variable CHECK MAP NOTICES WORK)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not given")
  endif()
endforeach()
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "No link map at ${MAP}: nothing to check")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${MAP}" map)
set(notice_text "")
foreach(notice IN LISTS NOTICES)
  file(READ "${notice}" text)
  string(APPEND notice_text "${text}\n")
endforeach()

# The map's own archive members name the directory its libraries are in.
if(NOT map MATCHES "\n(/[^\n(]*/)lib(c|gcc)\\.a\\(")
  message(FATAL_ERROR "${MAP} takes no member of libc.a or libgcc.a: not the map of a shipped program")
endif()
set(dir "${CMAKE_MATCH_1}")
string(FIND "${map}" "\n" end)
math(EXPR end "${end} + 1")
string(SUBSTRING "${map}" 0 ${end} heading)
string(SUBSTRING "${map}" ${end} -1 rest)

# The near-copies, written whole, as the files are too big and too full of
# brackets and semicolons to go in a CMake list.
file(WRITE "${WORK}/as_linked.map" "${map}")
file(WRITE "${WORK}/libstdcxx.map" "${heading}${dir}libstdc++.a(eh_alloc.o)\n  main.o (x)\n${rest}")
file(WRITE "${WORK}/libm.map" "${heading}${dir}libm.a(s_sin.o)   main.o (sin)\n${rest}")
file(WRITE "${WORK}/elsewhere.map" "${map}LOAD /opt/other/start.o\n")
file(WRITE "${WORK}/none.map" "")
file(WRITE "${WORK}/heading.map" "${heading}")
string(SUBSTRING "${map}" 0 2000 text)
file(WRITE "${WORK}/cut.map" "${text}")
string(FIND "${map}" "\nOUTPUT(" end REVERSE)
string(SUBSTRING "${map}" 0 ${end} text)
file(WRITE "${WORK}/no_output.map" "${text}\n")
string(REGEX REPLACE "\nLOAD [^\n]*" "" text "${map}")
file(WRITE "${WORK}/no_load.map" "${text}")
# A map left from a link two hours before its program.
file(WRITE "${WORK}/stale.map" "${map}")
string(TIMESTAMP now "%s" UTC)
math(EXPR before "${now} - 7200")
execute_process(COMMAND touch -d @${before} "${WORK}/stale.map" RESULT_VARIABLE status)
file(TIMESTAMP "${WORK}/stale.map" stale_time "%s" UTC)
if(NOT status EQUAL 0 OR NOT stale_time EQUAL before)
  message(FATAL_ERROR "${WORK}/stale.map could not be dated two hours back: no stale map to check")
endif()
file(WRITE "${WORK}/program" "")
file(WRITE "${WORK}/as_given.notice" "${notice_text}")
# The notices with every word that begins so left out.
string(REGEX REPLACE "[A-Za-z0-9_]*libgcc[A-Za-z0-9_.+-]*" "(left out)" text "${notice_text}")
file(WRITE "${WORK}/no_libgcc.notice" "${text}")
string(REGEX REPLACE "[A-Za-z0-9_]*crt[A-Za-z0-9_.+-]*" "(left out)" text "${notice_text}")
file(WRITE "${WORK}/no_crt.notice" "${text}")
# Names one letter from libgcc.a's, before it and after it.
string(REPLACE "libgcc.a" "xlibgcc.a" text "${notice_text}")
file(WRITE "${WORK}/xlibgcc.notice" "${text}")
string(REPLACE "libgcc.a" "libgcc.ab" text "${notice_text}")
file(WRITE "${WORK}/libgcc_ab.notice" "${text}")
file(WRITE "${WORK}/nothing.notice" "This names no library.\n")

set(failed 0)
# judge NAME EXPECTED STATUS OUTPUT: EXPECTED is "pass", or the text the
# failure must show.
function(judge name expected status output)
  if(expected STREQUAL "pass")
    if(status EQUAL 0)
      message(STATUS "passed  ${name}")
    else()
      message(STATUS "FAILED  ${name}: the check failed it:\n${output}")
      set(failed 1 PARENT_SCOPE)
    endif()
    return()
  endif()
  # CMake wraps a message's lines where the paths in it make it wrap.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  string(FIND "${flat}" "${expected}" found)
  if(status EQUAL 0)
    message(STATUS "FAILED  ${name}: the check passed it")
    set(failed 1 PARENT_SCOPE)
  elseif(found LESS 0)
    message(STATUS "FAILED  ${name}: the check failed it, not naming ${expected}:\n${output}")
    set(failed 1 PARENT_SCOPE)
  else()
    message(STATUS "passed  ${name}: failed, naming ${expected}")
  endif()
endfunction()

# NAME MAP NOTICE PROGRAM EXPECTED: the files in WORK (NOTICE, PROGRAM "-"
# for none); EXPECTED as judge takes it.
set(cases
    "as linked" as_linked.map as_given.notice - pass
    "as linked, with its program" as_linked.map as_given.notice program pass
    "a member of libstdc++" libstdcxx.map as_given.notice - "libstdc++.a"
    "a member of libm" libm.map as_given.notice - "libm.a"
    "an object from elsewhere" elsewhere.map as_given.notice - "/opt/other/start.o"
    "notices without libgcc" as_linked.map no_libgcc.notice - "/libgcc.a"
    "notices without the startup objects" as_linked.map no_crt.notice - "crt"
    "notices naming xlibgcc.a" as_linked.map xlibgcc.notice - "/libgcc.a "
    "notices naming libgcc.ab" as_linked.map libgcc_ab.notice - "/libgcc.a "
    "no notices" as_linked.map - - "No notices"
    "no map" none.map as_given.notice - "no GNU"
    "only the map's first heading" heading.map as_given.notice - " 0 archive members"
    "no LOAD line" no_load.map as_given.notice - " 0 objects loaded"
    "cut after 2,000 bytes" cut.map as_given.notice - "no OUTPUT line"
    "cut before its OUTPUT line" no_output.map as_given.notice - "no OUTPUT line"
    "two hours older than its program" stale.map as_given.notice program "7200 s older than")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 5)
  set(fields "")
  foreach(field RANGE 0 4)
    math(EXPR index "${at} + ${field}")
    list(GET cases ${index} value)
    list(APPEND fields "${value}")
  endforeach()
  list(GET fields 0 name)
  list(GET fields 1 case_map)
  list(GET fields 2 case_notice)
  list(GET fields 3 case_program)
  list(GET fields 4 expected)
  set(case_notices "")
  if(NOT case_notice STREQUAL "-")
    set(case_notices "${WORK}/${case_notice}")
  endif()
  set(program "")
  if(NOT case_program STREQUAL "-")
    set(program "${WORK}/${case_program}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -D MAP=${WORK}/${case_map} "-DNOTICES=${case_notices}"
                          "-DPROGRAM=${program}" -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  judge("${name}" "${expected}" "${status}" "${output}")
endforeach()

# Packing runs the check: CPack given notices that name too little must
# fail on them, with each of the build's generators, and so must packing
# without the C library's version, which each NOTICE names (PACK_CONFIG,
# CPACK). Both fail before the generator's own tools are needed, so
# rpmbuild need not be here; the .deb and the .rpm are given a packager,
# without which they stop sooner. cpack takes -D and its value as two
# arguments, and passes over "-DX=Y".
if(PACK_CONFIG)
  include("${PACK_CONFIG}")
  set(packings "")
  foreach(generator IN LISTS CPACK_GENERATOR)
    list(APPEND packings "${generator}" "CPACK_MENU_NOTICES=${WORK}/nothing.notice" "do not name them")
    if(DEFINED CPACK_MENU_GLIBC_VERSION)
      list(APPEND packings "${generator}" "CPACK_MENU_GLIBC_VERSION="
           "version of the C library linked is unknown for the ${generator} package")
    endif()
  endforeach()
  # The first generator's packing as configured ("-", nothing set), which
  # must pass.
  list(GET CPACK_GENERATOR 0 generator)
  list(APPEND packings "${generator}" - pass)
  list(LENGTH packings count)
  math(EXPR last "${count} - 1")
  foreach(at RANGE 0 ${last} 3)
    math(EXPR at_setting "${at} + 1")
    math(EXPR at_expected "${at} + 2")
    list(GET packings ${at} generator)
    list(GET packings ${at_setting} setting)
    list(GET packings ${at_expected} expected)
    set(define -D "${setting}" -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=menu tests <tests@example.org>")
    if(setting STREQUAL "-")
      set(define "")
      set(setting "its configuration")
    endif()
    file(REMOVE_RECURSE "${WORK}/packed")
    execute_process(COMMAND ${CPACK} --config ${PACK_CONFIG} -G ${generator} -B ${WORK}/packed ${define}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    judge("packing ${generator} with ${setting}" "${expected}" "${status}" "${output}")
  endforeach()
endif()

# This test's own judging, given a check that fails every case naming
# nothing, then one that passes every case: each must fail it, saying so.
# Judged here apart from judge, which is what is tested.
if(NOT SELF)
  file(WRITE "${WORK}/names_nothing.cmake" "message(FATAL_ERROR \"failed\")\n")
  file(WRITE "${WORK}/passes_all.cmake" "")
  foreach(stand_in names_nothing passes_all)
    execute_process(COMMAND ${CMAKE_COMMAND} -D CHECK=${WORK}/${stand_in}.cmake -D MAP=${MAP} "-DNOTICES=${NOTICES}"
                            -D WORK=${WORK}/${stand_in} -D SELF=1 -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(stand_in STREQUAL "names_nothing")
      set(expected "FAILED a member of libm: the check failed it, not naming libm.a")
    else()
      set(expected "FAILED a member of libm: the check passed it")
    endif()
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    string(FIND "${flat}" "${expected}" found)
    if(NOT status EQUAL 0 AND found GREATER_EQUAL 0)
      message(STATUS "passed  this test, given a check that ${stand_in}: it says \"${expected}\"")
    else()
      message(STATUS "FAILED  this test, given a check that ${stand_in}: status ${status}, "
                     "not saying \"${expected}\":\n${output}")
      set(failed 1)
    endif()
  endforeach()
endif()
if(failed)
  message(FATAL_ERROR "The link-map check did not do as each case expects")
endif()
