# Run by CPack on the tarball and the zips it made: written again with the
# same members, modes and times, but none of the builder's own. CPack's
# archives (libarchive) take each member's owner from the files it packs,
# which are the builder's: a tarball built by nobody had nobody/nogroup
# members, which root unpacking it keeps, and a zip's 0x7875 extra field
# held uid and gid 65534. CPack has no setting for either.
#
# The tarball's members are root's, as Debian's own packages (dpkg-deb
# --root-owner-group) and git archive write them: uid and gid 0 named root,
# a name every tar resolves to those ids. The zip is written by Info-ZIP's
# zip -X, with no extra field at all: no uid, gid or Unix times (0x7875,
# 0x5455), the time in the DOS field alone, in UTC (package_files.cmake).
#
# The members go in by name, in the C locale's order, as dpkg-deb and rpm
# put theirs: CPack's order is the order its folder lists them in, which is
# the file system's (ext4's hash, another on tmpfs), and was another zip
# packed on tmpfs. The environment that GNU tar, gzip and zip read their
# options from is cleared, so that only these are given.
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$" OR NOT CMAKE_HOST_UNIX)
  return()
endif()
foreach(variable TAR_OPTIONS GZIP ZIPOPT ZIP)
  unset(ENV{${variable}})
endforeach()

# run(WHAT COMMAND...): COMMAND, a pipe of each COMMAND given, failing
# packing with WHAT and their message unless every one of them succeeds.
function(run what)
  execute_process(COMMAND ${ARGN} RESULTS_VARIABLE statuses ERROR_VARIABLE error)
  foreach(status IN LISTS statuses)
    if(NOT status STREQUAL "0")
      message(FATAL_ERROR "${what}: ${statuses} ${error}")
    endif()
  endforeach()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/owner")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/tree")
  if(CPACK_GENERATOR STREQUAL "TGZ")
    # -p: the modes as they are in the archive, whatever the umask.
    run("${package} not unpacked" tar -xpzf "${package}" -C "${work}/tree")
    run("${package} not listed" tar --quoting-style=literal -tzf "${package}"
        COMMAND env LC_ALL=C sort OUTPUT_FILE "${work}/members")
    run("${package} not written again" tar --create --format=ustar --no-recursion -C "${work}/tree"
        --verbatim-files-from --files-from "${work}/members" --owner=root:0 --group=root:0
        --mtime=@$ENV{SOURCE_DATE_EPOCH} --file - COMMAND gzip -9n OUTPUT_FILE "${work}/package.tar.gz")
    set(written "${work}/package.tar.gz")
  else()
    # unzip sets each file's mode and time as the zip has them: its time to
    # the second, from the Unix time's extra field. A DOS time counts seconds
    # in twos, and zip rounds an odd second up, past SOURCE_DATE_EPOCH: every
    # time is set to the even second at or before it, as libarchive stores it.
    run("${package} not unpacked" unzip -q "${package}" -d "${work}/tree")
    run("${package} not listed" unzip -Z1 "${package}" COMMAND env LC_ALL=C sort OUTPUT_FILE "${work}/members")
    math(EXPR even "$ENV{SOURCE_DATE_EPOCH} - $ENV{SOURCE_DATE_EPOCH} % 2")
    run("${package}'s times not set" find "${work}/tree" -exec touch -h -d @${even} {} +)
    run("${package} not written again" zip -X -9 -q "${work}/package.zip" -@
        WORKING_DIRECTORY "${work}/tree" INPUT_FILE "${work}/members")
    set(written "${work}/package.zip") # zip adds .zip to a name without it
  endif()
  file(RENAME "${written}" "${package}")
  file(REMOVE_RECURSE "${work}")
endforeach()
