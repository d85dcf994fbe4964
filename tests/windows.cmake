# menu.exe under wine, with the reader's table on the C library that
# menu.exe ships with. The terminal cases are left out, since wine's console
# wraps each character in cursor escapes, and so are the surroundings that
# only Linux gives.
find_program(WINE wine)
if(NOT WINE)
  message(FATAL_ERROR "The Windows tests need wine: apt-get install wine wine64 (a 32-bit "
                      "build: wine wine32, on a system with the i386 architecture).")
endif()
# Every start of wine here is under setarch -R, with no address-space
# randomisation: without it, Debian 12's wine64 (8.0) fails now and then
# to map its shared user data ("failed to map the shared user data:
# c0000018", status 1, nothing written): 6 bare starts of 20,000 beside a
# busy loop on every core, and none of 20,000 under setarch -R.
find_program(SETARCH setarch)
if(NOT SETARCH)
  message(FATAL_ERROR "The Windows tests need util-linux's setarch.")
endif()
set(wine_launcher ${SETARCH} -R ${WINE})
# The toolchain's own objdump, which CMake finds beside its compiler.
if(NOT CMAKE_OBJDUMP)
  message(FATAL_ERROR "No objdump found for ${CMAKE_CXX_COMPILER}: set CMAKE_OBJDUMP.")
endif()

# Mono's and Gecko's installers would otherwise be offered on a first start.
# Of wine's own messages, its errors alone: a start that fails says why, on
# the case's standard error, which the case then shows. (Debian's wine
# wrapper names wine32 as missing unless WINEDEBUG starts with -all.)
set(wine_environment WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wineprefix WINEDEBUG=-all,err+all
                     WINEDLLOVERRIDES=mscoree,mshtml=)

# One wineserver for all the cases: otherwise each start of wine leaves
# processes behind that hold the case's standard error open for seconds.
# The start runs the reader's table once, listing its cases, so that a wine
# that cannot run this machine's programs stops every case at once.
add_test(NAME windows.wine.start
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine.sh start $<TARGET_FILE:selection_test>
                 ${wine_launcher})
add_test(NAME windows.wine.stop COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine.sh stop)
set_tests_properties(windows.wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120
                                                    ENVIRONMENT "${wine_environment}")
set_tests_properties(windows.wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60
                                                  ENVIRONMENT "${wine_environment}")

foreach(suite Output Reading Table/AnyInput Table/Arguments Waiting)
  string(REPLACE "Table/" "" name ${suite})
  add_test(NAME windows.${name}
           COMMAND ${MENU_TEST_DRIVER} --gtest_filter=${suite}.* ${wine_launcher}
                   $<TARGET_FILE:menu>)
endforeach()
add_test(NAME windows.selection COMMAND ${wine_launcher} $<TARGET_FILE:selection_test>)
add_test(NAME windows.console_read COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/console_read.sh
                                           $<TARGET_FILE:menu> ${wine_launcher})
set_tests_properties(windows.Output windows.Reading windows.AnyInput windows.Arguments
                     windows.Waiting windows.selection windows.console_read
                     PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300 ENVIRONMENT "${wine_environment}")

add_test(NAME windows.imports COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/imports.sh ${CMAKE_OBJDUMP}
                                       $<TARGET_FILE:menu> ${CMAKE_SYSTEM_PROCESSOR})

# The sources with the Windows compiler: at gnu++98, the default of g++
# before GCC 6, which the older Windows IDEs still ship, and at C++17.
add_test(NAME windows.standards
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/standards.sh ${PROJECT_SOURCE_DIR}/main.cpp
                 ${CMAKE_CXX_COMPILER} gnu++98 c++17
                 -- $<TARGET_PROPERTY:warnings,INTERFACE_COMPILE_OPTIONS> -Wpedantic -Werror
         COMMAND_EXPAND_LISTS)
set_tests_properties(windows.standards PROPERTIES TIMEOUT 120)
