# The link-map check (cmake/link_map.cmake) on the program's own map and
# notices, which it must pass, and on near-copies of them, each of which it
# must fail, naming what is wrong; given the build's CPack configuration,
# packing too; and its own judging, given checks that fail naming nothing
# or pass everything:
#   cmake -D CHECK=cmake/link_map.cmake -D MAP=menu.map -D NOTICES="a;b" -D WORK=dir
#         [-D LINKED=PACKAGE=SOURCE=VERSION;... -D COMPILER=c++]
#         [-D PACK_CONFIG=CPackConfig.cmake -D CPACK=cpack] -P link_map.cmake
# LINKED and COMPILER as the build configured them (CPACK_MENU_LINKED,
# CMAKE_CXX_COMPILER): the libraries' paths are checked against them.
cmake_policy(VERSION 3.16...3.31)
foreach(variable CHECK MAP NOTICES WORK COMPILER)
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
# Linked with LTO (-flto=auto, and -g as Debian's flags give), as gcc names
# the objects it makes of menu's own; and those alone, without the ones
# they were made of.
string(REGEX REPLACE "(\nLOAD CMakeFiles/menu\\.dir/[^\n]*)"
       "\\1\nLOAD /tmp/ccUF45ke.ltrans0.ltrans.o\nLOAD /tmp/cclkjAXD.debug.temp.o" text "${map}")
file(WRITE "${WORK}/lto.map" "${text}")
string(REGEX REPLACE "\nLOAD CMakeFiles/menu\\.dir/[^\n]*" "" text "${text}")
file(WRITE "${WORK}/lto_alone.map" "${text}")
# The C library (or where there is none, libgcc) from a folder no package
# holds, and from another Debian package that has a file of that name.
if(map MATCHES "\n(/[^\n(]*/libc\\.a)\\(")
  set(library "${CMAKE_MATCH_1}")
else()
  string(REGEX MATCH "\n(/[^\n(]*/libgcc\\.a)\\(" library "${map}")
  set(library "${CMAKE_MATCH_1}")
endif()
get_filename_component(library_name "${library}" NAME)
# ld 2.44's note, among the members, of a local IFUNC in one of them.
string(REGEX REPLACE "^([^\n]*\n)" "\\1Local IFUNC function `memcpy' in ${library}(memcpy.o)\n" text "${map}")
file(WRITE "${WORK}/ifunc.map" "${text}")
string(REPLACE "${library}" "/opt/other/lib/${library_name}" text "${map}")
file(WRITE "${WORK}/unowned.map" "${text}")
set(foreign "")
set(linked_packages "")
foreach(entry IN LISTS LINKED)
  string(REGEX REPLACE "=.*$" "" package "${entry}")
  list(APPEND linked_packages "${package}")
endforeach()
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY)
  execute_process(COMMAND ${DPKG_QUERY} -S "*/${library_name}" OUTPUT_VARIABLE held ERROR_QUIET)
  string(REPLACE "\n" ";" held "${held}")
  foreach(line IN LISTS held)
    if(NOT foreign AND line MATCHES "^([^ :,]+(:[^ :,]+)?): (/.*/${library_name})$"
       AND NOT CMAKE_MATCH_1 IN_LIST linked_packages)
      set(foreign "${CMAKE_MATCH_3}")
      set(foreign_package "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
string(REPLACE "${library}" "${foreign}" text "${map}")
file(WRITE "${WORK}/foreign.map" "${text}")
# The build's packages, the first of them said to hold another version.
string(REGEX REPLACE "^([^=;]*=[^=;]*=)[^;]*" "\\10.0-0" stale_linked "${LINKED}")
string(REGEX REPLACE "^[^=;]*=([^=;]*)=.*$" "\\1" stale_source "${LINKED}")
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
# Names one letter from a libgcc archive's that the program has a member
# of, before it and after it: libgcc.a, or libgcc_eh.a alone (s390x's).
if(NOT map MATCHES "\n/[^\n(]*/(libgcc[a-z_]*\\.a)\\(")
  message(FATAL_ERROR "${MAP} takes no member of a libgcc archive: not the map of a shipped program")
endif()
set(gcc_archive "${CMAKE_MATCH_1}")
string(REPLACE "${gcc_archive}" "x${gcc_archive}" text "${notice_text}")
file(WRITE "${WORK}/xlibgcc.notice" "${text}")
string(REPLACE "${gcc_archive}" "${gcc_archive}b" text "${notice_text}")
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

# NAME MAP NOTICE PROGRAM PACKAGES EXPECTED: the files in WORK (NOTICE,
# PROGRAM "-" for none); PACKAGES "as built" (LINKED), "another version"
# (stale_linked), or "none", with the compiler to ask instead; EXPECTED as
# judge takes it. A case that needs dpkg, or a package of another
# library's name, says so and is skipped where there is none.
set(cases
    "as linked" as_linked.map as_given.notice - "as built" pass
    "as linked, with its program" as_linked.map as_given.notice program "as built" pass
    "as linked with LTO" lto.map as_given.notice - "as built" pass
    "as linked, with ld 2.44's note of a local IFUNC" ifunc.map as_given.notice - "as built" pass
    "as linked, the compiler's libraries" as_linked.map as_given.notice - none pass
    "LTO's objects without menu's own" lto_alone.map as_given.notice - "as built" "and none of menu's own"
    "a member of libstdc++" libstdcxx.map as_given.notice - "as built" "libstdc++.a"
    "a member of libm" libm.map as_given.notice - "as built" "libm.a"
    "an object from elsewhere" elsewhere.map as_given.notice - "as built" "/opt/other/start.o"
    "${library_name} from a folder no package holds" unowned.map as_given.notice - "as built"
    "dpkg: /opt/other/lib/${library_name}: held by no Debian package"
    "${library_name} of another package" foreign.map as_given.notice - "as built"
    "foreign: ${foreign}: held by ${foreign_package}, not by the packages the notices name"
    "${library_name} not the compiler's" unowned.map as_given.notice - none
    "/opt/other/lib/${library_name}: not the ${library_name} that"
    "the packages holding another version" as_linked.map as_given.notice - "another version"
    "dpkg: and the notices name ${stale_source} 0.0-0: configure again"
    "notices without libgcc" as_linked.map no_libgcc.notice - "as built" "/${gcc_archive}"
    "notices without the startup objects" as_linked.map no_crt.notice - "as built" "crt"
    "notices naming x${gcc_archive}" as_linked.map xlibgcc.notice - "as built" "/${gcc_archive} "
    "notices naming ${gcc_archive}b" as_linked.map libgcc_ab.notice - "as built" "/${gcc_archive} "
    "no notices" as_linked.map - - "as built" "No notices"
    "no map" none.map as_given.notice - "as built" "no GNU"
    "only the map's first heading" heading.map as_given.notice - "as built" " 0 archive members"
    "no LOAD line" no_load.map as_given.notice - "as built" " 0 objects loaded"
    "cut after 2,000 bytes" cut.map as_given.notice - "as built" "no OUTPUT line"
    "cut before its OUTPUT line" no_output.map as_given.notice - "as built" "no OUTPUT line"
    "two hours older than its program" stale.map as_given.notice program "as built" "7200 s older than")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 6)
  set(fields "")
  foreach(field RANGE 0 5)
    math(EXPR index "${at} + ${field}")
    list(GET cases ${index} value)
    list(APPEND fields "${value}")
  endforeach()
  list(GET fields 0 name)
  list(GET fields 1 case_map)
  list(GET fields 2 case_notice)
  list(GET fields 3 case_program)
  list(GET fields 4 case_packages)
  list(GET fields 5 expected)
  if(expected MATCHES "^dpkg: (.*)$")
    set(expected "${CMAKE_MATCH_1}")
    if(NOT DPKG_QUERY OR NOT LINKED)
      message(STATUS "SKIPPED ${name}: no dpkg-query, or no packages configured, to ask")
      continue()
    endif()
  elseif(expected MATCHES "^foreign: (.*)$")
    set(expected "${CMAKE_MATCH_1}")
    if(NOT foreign OR NOT LINKED)
      message(STATUS "SKIPPED ${name}: no package but the build's holds a ${library_name}")
      continue()
    endif()
  endif()
  set(case_linked "${LINKED}")
  set(case_compiler "")
  if(case_packages STREQUAL "another version")
    set(case_linked "${stale_linked}")
  elseif(case_packages STREQUAL "none")
    set(case_linked "")
    set(case_compiler "${COMPILER}")
  endif()
  set(case_notices "")
  if(NOT case_notice STREQUAL "-")
    set(case_notices "${WORK}/${case_notice}")
  endif()
  set(program "")
  if(NOT case_program STREQUAL "-")
    set(program "${WORK}/${case_program}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -D MAP=${WORK}/${case_map} "-DNOTICES=${case_notices}"
                          "-DPROGRAM=${program}" "-DLINKED=${case_linked}" "-DCOMPILER=${case_compiler}"
                          -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  judge("${name}" "${expected}" "${status}" "${output}")
endforeach()

# Packing runs the check: CPack given notices that name too little must
# fail on them, with each of the build's generators, and so must packing
# without the C library's version, which each NOTICE names, and with
# packages said to hold another version than the map's (PACK_CONFIG,
# CPACK). All fail before the generator's own tools are needed, so
# rpmbuild need not be here; the .deb and the .rpm are given a packager,
# without which they stop sooner. cpack takes -D and its value as two
# arguments, and passes over "-DX=Y". What is packed goes to a scratch
# folder outside the build, removed afterwards: under build/ a file with a
# release file's name is taken for one.
if(PACK_CONFIG)
  include("${PACK_CONFIG}")
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE packed OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${packed}")
    message(FATAL_ERROR "No scratch folder to pack into: mktemp -d: ${status}")
  endif()
  set(packings "")
  foreach(generator IN LISTS CPACK_GENERATOR)
    list(APPEND packings "${generator}" "CPACK_MENU_NOTICES=${WORK}/nothing.notice" "do not name them")
    if(DEFINED CPACK_MENU_GLIBC_VERSION)
      list(APPEND packings "${generator}" "CPACK_MENU_GLIBC_VERSION="
           "version of the C library linked is unknown for the ${generator} package")
    endif()
    if(DPKG_QUERY AND CPACK_MENU_LINKED)
      # Its semicolons kept through the list and into cpack's argument.
      string(REPLACE ";" "\\;" setting "CPACK_MENU_LINKED=${stale_linked}")
      list(APPEND packings "${generator}" "${setting}"
           "the notices name ${stale_source} 0.0-0")
    endif()
  endforeach()
  # The first generator's packing checked against the install rules of a
  # build that is not there: package/package_check.py fails it, and the
  # package is removed (cmake/package_check.cmake). Then its packing as
  # configured ("-", nothing set), which must pass.
  list(GET CPACK_GENERATOR 0 generator)
  list(APPEND packings "${generator}" "CPACK_MENU_BINARY_DIR=${WORK}/no-build"
       "breaks package/package_check.py's rules, and is removed")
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
    file(REMOVE_RECURSE "${packed}")
    execute_process(COMMAND ${CPACK} --config ${PACK_CONFIG} -G ${generator} -B ${packed} ${define}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    judge("packing ${generator} with ${setting}" "${expected}" "${status}" "${output}")
    # What breaks a rule is not left where it was packed.
    file(GLOB left "${packed}/*.tar.gz" "${packed}/*.zip")
    if(setting MATCHES "^CPACK_MENU_BINARY_DIR=" AND left)
      judge("packing ${generator} with ${setting}, its package removed" pass 1 "left: ${left}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${packed}")
endif()

# This test's own judging, given a check that fails every case naming
# nothing, then one that passes every case: each must fail it, saying so.
# Judged here apart from judge, which is what is tested.
if(NOT SELF)
  file(WRITE "${WORK}/names_nothing.cmake" "message(FATAL_ERROR \"failed\")\n")
  file(WRITE "${WORK}/passes_all.cmake" "")
  foreach(stand_in names_nothing passes_all)
    execute_process(COMMAND ${CMAKE_COMMAND} -D CHECK=${WORK}/${stand_in}.cmake -D MAP=${MAP} "-DNOTICES=${NOTICES}"
                            "-DLINKED=${LINKED}" -D COMPILER=${COMPILER} -D WORK=${WORK}/${stand_in} -D SELF=1
                            -P ${CMAKE_CURRENT_LIST_FILE}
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
