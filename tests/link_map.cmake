# The link-map check (cmake/link_map.cmake) on the program's own map and
# notices, which it must pass, and on near-copies of them, each of which it
# must fail, naming what is wrong:
#   cmake -D CHECK=cmake/link_map.cmake -D MAP=menu.map -D NOTICES="a;b" -D WORK=dir -P link_map.cmake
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
file(WRITE "${WORK}/as_given.notice" "${notice_text}")
# The notices with every word that begins so left out.
string(REGEX REPLACE "[A-Za-z0-9_]*libgcc[A-Za-z0-9_.+-]*" "(left out)" text "${notice_text}")
file(WRITE "${WORK}/no_libgcc.notice" "${text}")
string(REGEX REPLACE "[A-Za-z0-9_]*crt[A-Za-z0-9_.+-]*" "(left out)" text "${notice_text}")
file(WRITE "${WORK}/no_crt.notice" "${text}")

# NAME MAP NOTICE EXPECTED: the files in WORK (NOTICE "-" for none); EXPECTED
# is "pass", or the text the failure must show.
set(cases
    "as linked" as_linked.map as_given.notice pass
    "a member of libstdc++" libstdcxx.map as_given.notice "libstdc++.a"
    "a member of libm" libm.map as_given.notice "libm.a"
    "an object from elsewhere" elsewhere.map as_given.notice "/opt/other/start.o"
    "notices without libgcc" as_linked.map no_libgcc.notice "libgcc.a"
    "notices without the startup objects" as_linked.map no_crt.notice "crt"
    "no notices" as_linked.map - "No notices"
    "no map" none.map as_given.notice "no GNU")
set(failed 0)
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 4)
  math(EXPR at_map "${at} + 1")
  math(EXPR at_notice "${at} + 2")
  math(EXPR at_expected "${at} + 3")
  list(GET cases ${at} name)
  list(GET cases ${at_map} case_map)
  list(GET cases ${at_notice} case_notice)
  list(GET cases ${at_expected} expected)
  set(case_notices "")
  if(NOT case_notice STREQUAL "-")
    set(case_notices "${WORK}/${case_notice}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -D MAP=${WORK}/${case_map} "-DNOTICES=${case_notices}" -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "pass")
    if(status EQUAL 0)
      message(STATUS "passed  ${name}")
    else()
      message(STATUS "FAILED  ${name}: the check failed it:\n${output}")
      set(failed 1)
    endif()
  else()
    # CMake wraps a message's lines where the paths in it make it wrap.
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    string(FIND "${flat}" "${expected}" found)
    if(status EQUAL 0)
      message(STATUS "FAILED  ${name}: the check passed it")
      set(failed 1)
    elseif(found LESS 0)
      message(STATUS "FAILED  ${name}: the check failed it, not naming ${expected}:\n${output}")
      set(failed 1)
    else()
      message(STATUS "passed  ${name}: failed, naming ${expected}")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "The link-map check did not do as each case expects")
endif()
