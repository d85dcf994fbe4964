# Read by CPack for each package it makes, before it makes it. The tarball
# holds what a plain install does, the licence as it is. The .deb and the
# .rpm hold the licence in Debian's copyright file instead, beside the
# changelog, and only the .deb holds lintian's override. All three carry the
# C library's notices (package_notices.cmake), and all but the .deb the
# LGPL's text.

# The same sources give the same package bytes, whoever packs them, wherever
# and whenever: every time in a package is SOURCE_DATE_EPOCH, which CPack's
# archives, dpkg-deb and rpmbuild (told so in CMakeLists.txt) all read. A
# builder's own is kept; else it is the time of the commit packed. Every
# package's NOTICE names that commit (package_commit.cmake). Both are read
# now rather than at configure, so that a later commit packs with its own.
#
# A folder with a .git of its own asks git, as the folder's owner or not:
# root packing a checkout another user owns (sudo, a container with the
# checkout bound in) is refused by git as "dubious ownership" unless told
# the folder is safe, which is said for this folder and this call alone.
# Where git still fails, packing stops with its message: a time or a commit
# made up would be a package no one can make again.
#
# A source tarball (git archive) has no .git, but git wrote its commit into
# package/commit (export-subst in .gitattributes) and gave each file the
# commit's time: the newest of the top folder's files stands for that. A
# tree with neither (copied out of a checkout, or archived from a tree
# rather than a commit) is packed only with the commit given as
# MENU_COMMIT; no commit is guessed.
get_filename_component(source "${CPACK_MENU_SOURCE_DIR}" REALPATH)
set(commit "")
set(commit_time "")
set(changes "")
if(EXISTS "${source}/.git")
  find_program(GIT_EXECUTABLE git)
  if(NOT GIT_EXECUTABLE)
    message(FATAL_ERROR "${source} is a git checkout, and no git is here to read the commit packed: "
                        "install git (apt-get install git)")
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" -c "safe.directory=${source}" log -1 --format=%H%n%ct
                  WORKING_DIRECTORY "${source}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^([0-9a-f]+)\n([0-9]+)$")
    message(FATAL_ERROR "git could not name the commit packed in ${source} (status ${status}): ${error}")
  endif()
  set(commit ${CMAKE_MATCH_1})
  set(commit_time ${CMAKE_MATCH_2})
  # A tracked file changed is not the commit's source: the NOTICE says so
  # beside the commit, and no release takes such a line. The index is read,
  # never written (the folder may be another user's).
  execute_process(COMMAND "${GIT_EXECUTABLE}" -c "safe.directory=${source}" --no-optional-locks
                          status --porcelain --untracked-files=no
                  WORKING_DIRECTORY "${source}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE changes ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git could not say whether ${source} has changes (status ${status}): ${error}")
  endif()
elseif(EXISTS "${source}/package/commit")
  file(STRINGS "${source}/package/commit" written LIMIT_COUNT 1)
  if(written MATCHES "^[0-9a-f]+$")
    set(commit ${written})
  endif()
endif()
# is_commit(NAME VARIABLE): VARIABLE is true if NAME is a commit's 40
# lowercase hexadecimal digits (CMake's expressions count no repeats).
function(is_commit name variable)
  string(LENGTH "${name}" length)
  if(name MATCHES "^[0-9a-f]+$" AND length EQUAL 40)
    set(${variable} TRUE PARENT_SCOPE)
  else()
    set(${variable} FALSE PARENT_SCOPE)
  endif()
endfunction()
is_commit("${commit}" valid)
if(commit AND NOT valid)
  message(FATAL_ERROR "The commit packed, '${commit}', is not 40 hexadecimal digits")
endif()
is_commit("${CPACK_MENU_COMMIT}" valid)
if(CPACK_MENU_COMMIT AND commit AND NOT CPACK_MENU_COMMIT STREQUAL commit)
  message(FATAL_ERROR "MENU_COMMIT is ${CPACK_MENU_COMMIT}, but ${source} is commit ${commit}")
elseif(CPACK_MENU_COMMIT AND NOT valid)
  message(FATAL_ERROR "MENU_COMMIT, '${CPACK_MENU_COMMIT}', is not a commit's 40 lowercase hexadecimal digits")
elseif(NOT commit AND NOT CPACK_MENU_COMMIT)
  message(FATAL_ERROR "No commit known for ${source}: it has no .git, and its package/commit was not written "
                      "by git archive. Configure with -DMENU_COMMIT=COMMIT, the commit's 40 hexadecimal "
                      "digits (git get-tar-commit-id reads them from the source tarball)")
elseif(NOT commit)
  set(commit ${CPACK_MENU_COMMIT})
endif()
if(changes)
  set(CPACK_MENU_COMMIT_LINE "Commit: ${commit}, with changes not committed")
  message(STATUS "Packing commit ${commit} with changes not committed, as its NOTICE says:\n${changes}")
else()
  set(CPACK_MENU_COMMIT_LINE "Commit: ${commit}")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "${commit_time}")
  if(NOT epoch)
    set(epoch 0)
    file(GLOB sources LIST_DIRECTORIES false "${source}/*")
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
                        "Whoever hands the packages on names themselves when configuring, as dch "
                        "takes them, DEBFULLNAME='Your Name' DEBEMAIL=you@example.org in the "
                        "environment, or cmake --preset portable "
                        "-DCPACK_DEBIAN_PACKAGE_MAINTAINER='Your Name <you@example.org>'")
  endif()
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  include(${CPACK_MENU_SOURCE_DIR}/cmake/package_components.cmake) # CPACK_COMPONENTS_ALL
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
