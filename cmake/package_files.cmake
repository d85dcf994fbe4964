# Read by CPack for each package it makes. The tarball holds what a plain
# install does, the licence as it is. The .deb and the .rpm hold the
# licence in Debian's copyright file instead, beside the changelog, and only
# the .deb holds lintian's override.
if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL program copyright)
  if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "loongarch64")
    list(APPEND CPACK_COMPONENTS_ALL lintian-old-world) # lintian's override and the old world's
  elseif(CPACK_GENERATOR STREQUAL "DEB")
    list(APPEND CPACK_COMPONENTS_ALL lintian)
  endif()
endif()
