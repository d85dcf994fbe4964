# Read by CPack for each package it makes, before it makes it. The tarball
# holds what a plain install does, the licence as it is. The .deb and the
# .rpm hold the licence in Debian's copyright file instead, beside the
# changelog, and only the .deb holds lintian's override. All three carry the
# C library's notices (package_notices.cmake), and all but the .deb the
# LGPL's text.

# The same sources give the same package bytes, whoever packs them, wherever
# and whenever: every time in a package is SOURCE_DATE_EPOCH, which CPack's
# archives, dpkg-deb and rpmbuild (told so in CMakeLists.txt) all read. A
# builder's own is kept; else it is the time of the commit packed, read now
# rather than at configure, so that a later commit packs with its own. A
# source tarball (git archive) has no commit to ask, but gives each file the
# commit's time: the newest of the top folder's files stands for it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY "${CPACK_MENU_SOURCE_DIR}"
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  get_filename_component(source "${CPACK_MENU_SOURCE_DIR}" REALPATH)
  if(status EQUAL 0 AND top) # a folder of its own, not a tarball unpacked in someone's repository
    get_filename_component(top "${top}" REALPATH)
  endif()
  if(status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${CPACK_MENU_SOURCE_DIR}"
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 0)
    file(GLOB sources LIST_DIRECTORIES false "${CPACK_MENU_SOURCE_DIR}/*")
    foreach(file IN LISTS sources)
      file(TIMESTAMP "${file}" time "%s" UTC)
      if(time GREATER epoch)
        set(epoch ${time})
      endif()
    endforeach()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
# A zip stores local time: UTC, so that the builder's time zone is not in it.
set(ENV{TZ} UTC)

if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
  # The packager is in both packages: a contact lintian and rpmlint take.
  if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>@]+ <[^<> ]+@[^<> ]+>$")
    message(FATAL_ERROR "No packager, or not as \"Name <address>\": '${CPACK_DEBIAN_PACKAGE_MAINTAINER}'. "
                        "Whoever hands the packages on names themselves when configuring, as "
                        "cmake --preset portable -DCPACK_DEBIAN_PACKAGE_MAINTAINER='Your Name <you@example.org>'")
  endif()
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

# rpmbuild takes no path with a space, and CPack stops on one: the .rpm is
# made in a folder of the build's own name in the builder's TMPDIR (else
# /tmp), and CPack puts it where it would have, beside the other packages.
# Whoever packs so removes the folder: package/release-files packs with a
# TMPDIR of its own scratch, which goes on any end.
if(CPACK_GENERATOR STREQUAL "RPM" AND CPACK_PACKAGE_DIRECTORY MATCHES " ")
  string(MD5 name "${CPACK_PACKAGE_DIRECTORY}")
  set(scratch /tmp)
  if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
    set(scratch "$ENV{TMPDIR}")
  endif()
  if(scratch MATCHES " ")
    message(FATAL_ERROR "rpmbuild takes no path with a space: the build folder has one, and so has "
                        "TMPDIR, '${scratch}', where the .rpm would be made instead")
  endif()
  set(CPACK_OUTPUT_FILE_PREFIX "${CPACK_PACKAGE_DIRECTORY}")
  set(CPACK_PACKAGE_DIRECTORY "${scratch}/menu-rpm-${name}")
  file(REMOVE_RECURSE "${CPACK_PACKAGE_DIRECTORY}") # the last packing's
endif()
