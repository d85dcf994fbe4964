# Run by CPack on the packages it made, after every script that writes
# them again and before the SBOM (package_sbom.cmake, the last): each is
# checked by package/package_check.py's rules, as the release's gate checks
# it, its members against what this build's install rules put in it
# (cmake --install into a scratch folder), every time SOURCE_DATE_EPOCH
# (package_files.cmake sets it). A package that breaks a rule is removed
# and packing fails, naming the rules: none is left in the build folder.
# Needs Debian's python3, with python3-debian for a .deb and python3-rpm
# for an .rpm.
if(NOT CPACK_PACKAGE_FILES)
  return()
endif()
find_program(MENU_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT MENU_PYTHON)
  find_program(MENU_PYTHON python3)
endif()
if(NOT MENU_PYTHON)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${package}")
  endforeach()
  message(FATAL_ERROR "No python3 to check the ${CPACK_GENERATOR} package with package/package_check.py: "
                      "install python3 (and python3-debian, python3-rpm), as CONTRIBUTING.md says")
endif()
execute_process(COMMAND "${MENU_PYTHON}" "${CPACK_MENU_SOURCE_DIR}/package/package_check.py" package
                        --build "${CPACK_MENU_BINARY_DIR}" --epoch "$ENV{SOURCE_DATE_EPOCH}" ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${package}")
  endforeach()
  message(FATAL_ERROR "The ${CPACK_GENERATOR} package breaks package/package_check.py's rules, "
                      "and is removed:\n${output}")
endif()
string(STRIP "${output}" output)
message("${output}")
