# What Debian's package database says of the files linked into a shipped
# program: the package that holds each, its version, and the source whose
# code it holds. Included at configure by package_notices.cmake, and at
# packing by link_map.cmake and package_sbom.cmake, so that the notices,
# the map's check and the SBOM read the same facts the same way.

# The sources whose code goes into the programs, each SOURCE|LICENCE: the
# source as a regular expression (Debian's gcc is named by its major
# version), the licence as SPDX writes it, of the parts the link maps show
# (the NOTICEs say which, and the SBOMs take it from here). mingw-w64's
# public-domain files have no SPDX identifier: package_sbom.cmake says
# what LicenseRef-mingw-w64-public-domain stands for.
set(MENU_LINKED_SOURCES
    "glibc|LGPL-2.1-or-later AND BSD-3-Clause"
    "gcc-[0-9]+|GPL-3.0-or-later WITH GCC-exception-3.1"
    "mingw-w64|ZPL-2.1 AND LicenseRef-mingw-w64-public-domain")

find_program(DPKG_QUERY dpkg-query)

# debian_owners(OUT PATH...): OUT, a list of PATH=PACKAGE, PACKAGE as
# dpkg-query -S names it (with :ARCH for a multiarch package), empty where
# no package holds the file or there is no dpkg. Each path is asked as it
# resolves (links followed) and as written with its ".." taken out, since
# the database may list either; one dpkg-query for all.
function(debian_owners out)
  set(queries "")
  foreach(path IN LISTS ARGN)
    get_filename_component(real "${path}" REALPATH)
    get_filename_component(plain "${path}" ABSOLUTE)
    list(APPEND queries "${real}" "${plain}")
  endforeach()
  set(found "")
  if(DPKG_QUERY AND queries)
    list(REMOVE_DUPLICATES queries)
    # A path no package holds makes it fail, and it still names the others.
    execute_process(COMMAND ${DPKG_QUERY} -S ${queries} OUTPUT_VARIABLE found ERROR_QUIET)
    string(REPLACE "\n" ";" found "${found}")
  endif()
  set(result "")
  foreach(path IN LISTS ARGN)
    get_filename_component(real "${path}" REALPATH)
    get_filename_component(plain "${path}" ABSOLUTE)
    set(owner "")
    foreach(line IN LISTS found)
      if(line MATCHES "^([^ :,]+(:[^ :,]+)?): (/.*)$")
        if(CMAKE_MATCH_3 STREQUAL real OR CMAKE_MATCH_3 STREQUAL plain)
          set(owner "${CMAKE_MATCH_1}")
        endif()
      endif()
    endforeach()
    list(APPEND result "${path}=${owner}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# debian_fields(PACKAGE SOURCE PREFIX): of the installed PACKAGE,
# PREFIX_VERSION and PREFIX_ARCH; PREFIX_BUILT_FROM, its own source package,
# "NAME VERSION"; and PREFIX_CODE, "NAME VERSION" of the source whose code
# it holds, the one that matches the regular expression SOURCE: its own, or
# for a cross package built out of another's source, the one its
# Built-Using names. PREFIX_CODE is empty where neither matches.
function(debian_fields package source prefix)
  set(version "")
  set(arch "")
  set(built_from "")
  set(code "")
  if(DPKG_QUERY AND package)
    execute_process(COMMAND ${DPKG_QUERY} -W -f
                            "\${Version}\n\${Architecture}\n\${source:Package} \${source:Version}\n\${Built-Using}\n"
                            "${package}"
                    OUTPUT_VARIABLE fields ERROR_QUIET)
    if(fields MATCHES "^([^\n]+)\n([^\n]+)\n([^ \n]+ [^\n]+)\n([^\n]*)\n")
      set(version "${CMAKE_MATCH_1}")
      set(arch "${CMAKE_MATCH_2}")
      set(built_from "${CMAKE_MATCH_3}")
      set(built_using "${CMAKE_MATCH_4}")
      if(built_from MATCHES "^(${source}) ")
        set(code "${built_from}")
      elseif(", ${built_using}" MATCHES ", (${source}) \\(= ([^)]+)\\)")
        set(code "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
      endif()
    endif()
  endif()
  set(${prefix}_VERSION "${version}" PARENT_SCOPE)
  set(${prefix}_ARCH "${arch}" PARENT_SCOPE)
  set(${prefix}_BUILT_FROM "${built_from}" PARENT_SCOPE)
  set(${prefix}_CODE "${code}" PARENT_SCOPE)
endfunction()
