# Run by CPack before it packs, before the zips' texts are converted
# (package_modes.cmake): the NOTICE each package carries names the commit
# packed, on the line package/NOTICE.in and NOTICE-windows.in leave for it,
# as package_files.cmake read it from git. The NOTICE in the build folder
# keeps the line unfilled: it was written at configure, and a later commit
# packs with its own.
set(unfilled "Commit: (written when packed)")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(notices "")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  if(name STREQUAL "NOTICE")
    list(APPEND notices "${file}")
  endif()
endforeach()
if(NOT notices AND CPACK_MENU_NOTICES)
  message(FATAL_ERROR "No NOTICE in ${CPACK_TEMPORARY_INSTALL_DIRECTORY} to name the commit packed")
endif()
foreach(notice IN LISTS notices)
  file(READ "${notice}" text)
  string(FIND "${text}" "\n${unfilled}\n" at)
  if(at LESS 0 OR NOT CPACK_MENU_COMMIT_LINE MATCHES "^Commit: [0-9a-f]+")
    message(FATAL_ERROR "${notice}: no line '${unfilled}' to write '${CPACK_MENU_COMMIT_LINE}' on")
  endif()
  string(REPLACE "\n${unfilled}\n" "\n${CPACK_MENU_COMMIT_LINE}\n" text "${text}")
  file(WRITE "${notice}" "${text}")
endforeach()
