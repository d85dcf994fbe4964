# Read by CPack for each package it makes. The tarball holds what a plain
# install does, the licence as it is. The .deb and the .rpm hold the
# licence in Debian's copyright file instead, beside the changelog, and only
# the .deb holds lintian's override. All three carry the C library's
# notices (package_notices.cmake), and all but the .deb the LGPL's text.
if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL program copyright notice)
  if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "loongarch64")
    list(APPEND CPACK_COMPONENTS_ALL lintian-old-world) # lintian's override and the old world's
  elseif(CPACK_GENERATOR STREQUAL "DEB")
    list(APPEND CPACK_COMPONENTS_ALL lintian)
  else() # the .deb refers to Debian's own copy of the LGPL
    list(APPEND CPACK_COMPONENTS_ALL lgpl)
  endif()
endif()
