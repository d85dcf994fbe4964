# The install components a .deb or an .rpm packs (CPACK_COMPONENTS_ALL), by
# CPACK_GENERATOR and CPACK_DEBIAN_PACKAGE_ARCHITECTURE: read by
# package_files.cmake as CPack packs, and by package/package_check.py, which
# installs each into a scratch folder to know what the package must hold.
# Run as a script (cmake -D CPACK_GENERATOR=DEB -P), it prints them, a line
# "-- component NAME" each.
set(CPACK_COMPONENTS_ALL program copyright notice)
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "loongarch64")
  list(APPEND CPACK_COMPONENTS_ALL lintian-old-world) # lintian's override and the old world's
elseif(CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_COMPONENTS_ALL lintian)
else() # the .deb refers to Debian's own copy of the LGPL
  list(APPEND CPACK_COMPONENTS_ALL lgpl)
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    message(STATUS "component ${component}")
  endforeach()
endif()
