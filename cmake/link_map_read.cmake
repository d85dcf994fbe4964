# link_map_read(MAP): GNU ld's link map MAP, read once for the two scripts
# that use it, link_map.cmake (the check) and notice_members.cmake (the
# notices' members), into the caller's variables:
#   link_map_lines: every line, the first (its heading) included;
#   link_map_members: each "ARCHIVE(MEMBER)" at the head of the map, until
#     the first heading. ld of binutils 2.44 notes among them each local
#     IFUNC it resolved in one ("Local IFUNC function `memcpy' in
#     .../libc.a(...)", in RISC-V's glibc 2.41): a note on a member, on a
#     line of its own, passed over;
#   link_map_loads: each LOAD line's input, in order, ld's own ("linker
#     stubs", "dll stuff") among them;
#   link_map_output: TRUE where it has ld's OUTPUT(PROGRAM FORMAT) line,
#     written after the LOAD lines: a map without it was cut short.
function(link_map_read map)
  file(STRINGS "${map}" lines)
  set(members "")
  set(loads "")
  set(output FALSE)
  set(in_members TRUE)
  foreach(line IN LISTS lines)
    if(in_members)
      if(line MATCHES "^Local IFUNC function ")
        continue()
      endif()
      if(line MATCHES "^[^ ][^(]*\\.a\\([^)]+\\)")
        list(APPEND members "${CMAKE_MATCH_0}")
        continue()
      elseif(line MATCHES "^[A-Z]" AND NOT line MATCHES "^Archive member included")
        set(in_members FALSE)
      endif()
    endif()
    if(line MATCHES "^LOAD (.+)$")
      list(APPEND loads "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^OUTPUT\\(")
      set(output TRUE)
    endif()
  endforeach()
  set(link_map_lines "${lines}" PARENT_SCOPE)
  set(link_map_members "${members}" PARENT_SCOPE)
  set(link_map_loads "${loads}" PARENT_SCOPE)
  set(link_map_output "${output}" PARENT_SCOPE)
endfunction()
