# menu.exe, cross-built here, under wine: the native driver from the dev
# build runs the black-box cases with wine as the launcher. The terminal
# cases are left out, since wine's console wraps each character in cursor
# escapes, and so are the surroundings that only Linux gives.
set(MENU_TEST_DRIVER "${PROJECT_SOURCE_DIR}/build/dev/tests/menu_test"
    CACHE FILEPATH "The native test driver, built by the dev preset")
if(NOT EXISTS "${MENU_TEST_DRIVER}")
  message(FATAL_ERROR "No test driver at ${MENU_TEST_DRIVER}: build it first with "
                      "'cmake --workflow --preset dev', or set MENU_TEST_DRIVER.")
endif()
find_program(WINE wine REQUIRED)
find_program(MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)

set(wine_environment WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wineprefix WINEDEBUG=-all)

# One wineserver for all the cases: otherwise each start of wine leaves
# processes behind that hold the case's standard error open for seconds.
add_test(NAME windows.wine.start COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine.sh start)
add_test(NAME windows.wine.stop COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine.sh stop)
set_tests_properties(windows.wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120
                                                    ENVIRONMENT "${wine_environment}")
set_tests_properties(windows.wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60
                                                  ENVIRONMENT "${wine_environment}")

foreach(suite Output Table/AnyInput Table/Arguments Waiting)
  string(REPLACE "Table/" "" name ${suite})
  add_test(NAME windows.${name}
           COMMAND ${MENU_TEST_DRIVER} --gtest_filter=${suite}.* ${WINE} $<TARGET_FILE:menu>)
  set_tests_properties(windows.${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
                                                  ENVIRONMENT "${wine_environment}")
endforeach()

add_test(NAME windows.imports
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/imports.sh ${MINGW_OBJDUMP} $<TARGET_FILE:menu>)
