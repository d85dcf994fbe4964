# Run by CPack before it packs, and again on the packages it made. The
# .deb's program contains the C library, so Debian's policy (7.8) asks for
# Built-Using: glibc (= VERSION), a field CPack does not write. dpkg-deb
# unpacks the .deb and builds it again with the field, and Installed-Size
# counted as dpkg-gencontrol counts it (below), the files and their modes,
# times and owners as they were.
# Every package's NOTICE names the library's source by this version: without
# it no package of any kind is made (a failure after packing would leave the
# package in place), and before packing there is nothing more to do.
if(NOT CPACK_MENU_GLIBC_VERSION)
  message(FATAL_ERROR "The version of the C library linked is unknown for the ${CPACK_GENERATOR} "
                      "package: configure with MENU_GLIBC_VERSION=VERSION, Debian's glibc source version")
endif()
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_PACKAGE_FILES)
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/built-using")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${deb}: ${status}")
  endif()
  file(READ "${tree}/DEBIAN/control" control)
  if(control MATCHES "\nBuilt-Using:")
    message(FATAL_ERROR "${deb} has a Built-Using already")
  endif()
  # CPack writes the fields in order of their names; this one goes in its
  # place, after Architecture.
  string(FIND "${control}" "Architecture: " at)
  if(at LESS 0)
    message(FATAL_ERROR "No Architecture in ${deb}'s control file")
  endif()
  string(SUBSTRING "${control}" ${at} -1 rest)
  string(FIND "${rest}" "\n" end)
  math(EXPR end "${at} + ${end} + 1")
  string(SUBSTRING "${control}" 0 ${end} head)
  string(SUBSTRING "${control}" ${end} -1 tail)
  set(field "Built-Using: glibc (= ${CPACK_MENU_GLIBC_VERSION})")
  set(control "${head}${field}\n${tail}")
  # CPack's Installed-Size is the sum of the lengths of what it packs,
  # folders too, whose length is the file system's (4096 each on ext4, a
  # few bytes on tmpfs): 836 packed on ext4, 789 on tmpfs. It is written
  # again as dpkg-gencontrol counts it, of the files alone: each regular
  # file or symbolic link its size in KiB, rounded up, each folder 1 (the
  # top one, ./, too). The control files are not installed, and not counted.
  if(NOT control MATCHES "\nInstalled-Size: [0-9]+\n")
    message(FATAL_ERROR "No Installed-Size in ${deb}'s control file")
  endif()
  set(size 1)
  file(GLOB_RECURSE members LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  foreach(member IN LISTS members)
    set(path "${tree}/${member}")
    if(member MATCHES "^DEBIAN(/|$)")
      continue()
    elseif(IS_SYMLINK "${path}")
      file(READ_SYMLINK "${path}" target)
      string(LENGTH "${target}" length)
    elseif(IS_DIRECTORY "${path}")
      math(EXPR size "${size} + 1")
      continue()
    else()
      file(SIZE "${path}" length)
    endif()
    math(EXPR size "${size} + (${length} + 1023) / 1024")
  endforeach()
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" sized "${control}")
  set(control "${sized}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -b ${deb}: ${status}")
  endif()
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "${deb}: ${field}, Installed-Size: ${size}")
endforeach()
