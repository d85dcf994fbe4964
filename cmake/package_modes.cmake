# Run by CPack on what it is about to pack: the directories' modes, the
# .rpm's times and the zips' texts, below. Directories are made under the
# builder's umask; once installed they must be open to every user.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# rpmbuild only lowers a time later than SOURCE_DATE_EPOCH to it; one before,
# as a file checked out before its commit was made has, it keeps. CPack's
# own archives take SOURCE_DATE_EPOCH for every time.
if(CPACK_GENERATOR STREQUAL "RPM")
  execute_process(COMMAND find . -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  WORKING_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The times of ${CPACK_TEMPORARY_INSTALL_DIRECTORY} not set: ${status}")
  endif()
endif()

# A zip's texts as Windows reads them: Notepad before Windows 10 1809 knows
# only CRLF line ends, takes UTF-8 for UTF-8 only after a BOM, and Windows
# opens no file without an extension, which gets ".txt". Every file of a
# zip but the program and the READMEs' picture is text.
if(CPACK_GENERATOR STREQUAL "ZIP")
  string(ASCII 239 187 191 bom)
  file(GLOB_RECURSE texts LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  foreach(text IN LISTS texts)
    get_filename_component(name "${text}" NAME)
    if(name MATCHES "\\.(exe|png)$")
      continue()
    endif()
    file(READ "${text}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    if(content MATCHES "[^\t\r\n -~]" AND NOT content MATCHES "^${bom}")
      set(content "${bom}${content}")
    endif()
    set(windows_name "${text}")
    if(NOT name MATCHES "\\.")
      set(windows_name "${text}.txt")
    endif()
    file(WRITE "${windows_name}" "${content}")
    file(CHMOD "${windows_name}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(NOT windows_name STREQUAL text)
      file(REMOVE "${text}")
    endif()
  endforeach()
endif()
