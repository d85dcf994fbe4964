# Run by CPack on the packages it made, the last of its post-build scripts:
# beside each package or archive, NAME.spdx.json, an SPDX 2.3 document of
# what it holds, written from the link map, Debian's package database and
# the package itself: the file by name and SHA256, which CONTAINS each of
# its regular files (SHA1 and SHA256, read back from it) and menu (its
# version, licence and commit), which STATIC_LINKs each Debian package whose
# files the map shows in the program, GENERATED_FROM the source packages
# whose code it holds, and CONTAINED by Debian's release, an
# OPERATING_SYSTEM package, as scanners (trivy) need it. package/sbom-check
# validates it against SPDX's schema and against the package.
#
# The same package gives the same document: the time is SOURCE_DATE_EPOCH
# (package_files.cmake sets it), the namespace is made of the package's
# name and SHA256, and every list is in an order of its own.
cmake_policy(PUSH)
cmake_policy(VERSION 3.16...3.31)

# The bytes are final only once every other script has run on them: a
# script after this one would leave a wrong SHA256 here.
list(GET CPACK_POST_BUILD_SCRIPTS -1 last)
if(NOT last STREQUAL CMAKE_CURRENT_LIST_FILE)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} must be the last of CPACK_POST_BUILD_SCRIPTS, "
                      "after ${last}: the SHA256 it writes is of the package as it leaves")
endif()
if(NOT CPACK_PACKAGE_FILES)
  return()
endif()

# What went in, as the map check finds it, which also fails packing on a
# map it does not pass: linked_owners (PATH=PACKAGE) and linked_inputs.
include(${CMAKE_CURRENT_LIST_DIR}/link_map.cmake)
if(NOT linked_owners)
  message(WARNING "No dpkg to say which packages hold the libraries linked: "
                  "the SBOM of the ${CPACK_GENERATOR} package names none")
endif()

# json(OUT VALUE): VALUE as a JSON string.
function(json out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# spdx_id(OUT KIND NAME): an SPDX identifier, of letters, digits, "." and "-".
function(spdx_id out kind name)
  string(REGEX REPLACE "[^A-Za-z0-9.-]+" "-" name "${name}")
  set(${out} "SPDXRef-${kind}-${name}" PARENT_SCOPE)
endfunction()

# purl(OUT NAME VERSION ARCH): a Debian package's purl; the name and the
# version percent-encoded where they are not plain ("+" is %2B).
function(purl out name version arch)
  foreach(part name version)
    string(REPLACE "%" "%25" ${part} "${${part}}")
    string(REPLACE "+" "%2B" ${part} "${${part}}")
    string(REPLACE ":" "%3A" ${part} "${${part}}")
  endforeach()
  set(${out} "pkg:deb/debian/${name}@${version}?arch=${arch}" PARENT_SCOPE)
endfunction()

# licence_of(OUT SOURCE): the licence of a source's code that goes in, from
# MENU_LINKED_SOURCES; NOASSERTION for one not there.
function(licence_of out source)
  set(licence NOASSERTION)
  foreach(entry IN LISTS MENU_LINKED_SOURCES)
    string(REGEX MATCH "^([^|]*)\\|(.*)$" entry "${entry}")
    set(expression "${CMAKE_MATCH_2}")
    if(source MATCHES "^(${CMAKE_MATCH_1})$")
      set(licence "${expression}")
      break()
    endif()
  endforeach()
  set(${out} "${licence}" PARENT_SCOPE)
endfunction()

# package(OUT ID NAME VERSION SUPPLIER LICENCE FIELDS): a package's object,
# FIELDS its further members, each a line already written, "" for none.
function(package out id name version supplier licence fields)
  json(id "${id}")
  json(name "${name}")
  json(version "${version}")
  json(supplier "${supplier}")
  json(licence "${licence}")
  string(CONCAT object
         "    {\n      \"SPDXID\": ${id},\n      \"name\": ${name},\n      \"versionInfo\": ${version},\n"
         "      \"supplier\": ${supplier},\n      \"downloadLocation\": \"NOASSERTION\",\n"
         "      \"filesAnalyzed\": false,\n${fields}      \"licenseConcluded\": \"NOASSERTION\",\n"
         "      \"licenseDeclared\": ${licence},\n      \"copyrightText\": \"NOASSERTION\"\n    }")
  set(${out} "${object}" PARENT_SCOPE)
endfunction()

# The commit packed: git's own, asked as package_files.cmake asks it, in a
# folder another user may own; in a tree with no .git of its own, the one
# git archive wrote into package/commit (export-subst), as the NOTICE takes
# it, so that the source tarball unpacked gives the same SBOM as the
# commit's checkout; a tree with neither has none to name.
set(source "${CPACK_MENU_SOURCE_DIR}")
if(EXISTS "${source}/.git")
  execute_process(COMMAND git -c "safe.directory=${source}" rev-parse HEAD WORKING_DIRECTORY "${source}"
                  OUTPUT_VARIABLE commit ERROR_VARIABLE error RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "git rev-parse HEAD in ${source}, for the SBOM: ${status}\n${error}")
  endif()
  execute_process(COMMAND git -c "safe.directory=${source}" status --porcelain --untracked-files=no
                  WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE changes RESULT_VARIABLE status)
  set(source_info "built from the git commit ${commit} of menu's source")
  if(NOT status EQUAL 0 OR NOT changes STREQUAL "")
    string(APPEND source_info ", with changes to its tracked files")
  endif()
else()
  set(written "")
  if(EXISTS "${source}/package/commit")
    file(STRINGS "${source}/package/commit" written LIMIT_COUNT 1)
  endif()
  string(LENGTH "${written}" length)
  if(written MATCHES "^[0-9a-f]+$" AND length EQUAL 40)
    set(source_info "built from the git commit ${written} of menu's source")
  else()
    set(source_info "built from a source tree without git or the commit git archive writes: commit NOASSERTION")
  endif()
endif()

# The Debian packages that hold what went in (PACKAGE=SOURCE=VERSION, as
# configured and checked against the map), each with the files of it the
# map shows, and the source packages they come from.
set(debs "")
set(sources "")
set(links "")
set(generated "")
set(extracted "")
list(REMOVE_DUPLICATES linked_owners)
foreach(entry IN LISTS CPACK_MENU_LINKED)
  string(REGEX MATCH "^([^=]*)=([^=]*)=(.*)$" entry "${entry}")
  set(owner "${CMAKE_MATCH_1}")
  set(code_source "${CMAKE_MATCH_2}")
  set(files "")
  foreach(owned IN LISTS linked_owners)
    string(REGEX MATCH "^(.*)=([^=]*)$" owned "${owned}")
    if(CMAKE_MATCH_2 STREQUAL owner)
      set(input "${CMAKE_MATCH_1}")
      get_filename_component(name "${input}" NAME)
      set(count 0)
      foreach(each IN LISTS linked_inputs)
        if(each STREQUAL input)
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
      if(name MATCHES "\\.a$" AND count EQUAL 1)
        list(APPEND files "${name} (1 member)")
      elseif(name MATCHES "\\.a$")
        list(APPEND files "${name} (${count} members)")
      else()
        list(APPEND files "${name}")
      endif()
    endif()
  endforeach()
  if(NOT files)
    continue() # a library configured that this program takes nothing of
  endif()
  list(SORT files)
  list(JOIN files ", " files)
  debian_fields("${owner}" "${code_source}" deb)
  if(deb_CODE STREQUAL "")
    message(FATAL_ERROR "dpkg names no source of ${owner} that matches ${code_source}: the SBOM cannot name "
                        "the source whose code is in menu")
  endif()
  string(REGEX REPLACE ":.*$" "" name "${owner}")
  spdx_id(id Package-deb "${owner}")
  purl(locator "${name}" "${deb_VERSION}" "${deb_ARCH}")
  string(REPLACE " " ";" code "${deb_CODE}")
  list(GET code 0 code_name)
  licence_of(licence "${code_name}")
  if(licence MATCHES "LicenseRef-mingw-w64-public-domain")
    set(extracted mingw-w64)
  endif()
  # sourceInfo in the scanners' own form (trivy's), naming the source whose
  # code is in menu, which Debian's advisories are filed under: for a cross
  # package, the one its Built-Using names, not the source that builds it.
  set(built_by "Debian builds it from its source package ${deb_BUILT_FROM}")
  if(NOT deb_CODE STREQUAL deb_BUILT_FROM)
    string(APPEND built_by ", out of the code of ${deb_CODE} (its Built-Using)")
  endif()
  json(comment "In menu: ${files}. ${built_by}. The licence is that of the parts of ${deb_CODE} in menu.")
  json(built "built package from: ${deb_CODE}")
  json(locator "${locator}")
  package(object "${id}" "${name}" "${deb_VERSION}" "Organization: Debian" "${licence}"
          "      \"sourceInfo\": ${built},\n      \"comment\": ${comment},\n      \"externalRefs\": [\n        {\n          \"referenceCategory\": \"PACKAGE-MANAGER\",\n          \"referenceType\": \"purl\",\n          \"referenceLocator\": ${locator}\n        }\n      ],\n")
  list(APPEND debs "${id}|${object}")
  list(APPEND links "${id}")
  set(from "${deb_BUILT_FROM}")
  if(NOT deb_CODE STREQUAL deb_BUILT_FROM)
    list(APPEND from "${deb_CODE}") # a cross package, of another source's code
  endif()
  foreach(built_from IN LISTS from)
    string(REPLACE " " ";" parts "${built_from}")
    list(GET parts 0 source_name)
    list(GET parts 1 source_version)
    spdx_id(source_id Package-source "${source_name}-${source_version}")
    list(APPEND generated "${id} GENERATED_FROM ${source_id}")
    purl(locator "${source_name}" "${source_version}" source)
    json(locator "${locator}")
    licence_of(licence "${source_name}")
    package(object "${source_id}" "${source_name}" "${source_version}" "Organization: Debian" "${licence}"
            "      \"comment\": \"Debian's source package\",\n      \"externalRefs\": [\n        {\n          \"referenceCategory\": \"PACKAGE-MANAGER\",\n          \"referenceType\": \"purl\",\n          \"referenceLocator\": ${locator}\n        }\n      ],\n")
    list(APPEND sources "${source_id}|${object}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT debs)
list(SORT sources)
list(SORT links)
list(REMOVE_DUPLICATES generated)
list(SORT generated)

# The Debian release the builder runs, whose packages these are, as its
# os-release names it: scanners (trivy) match Debian's advisories only for
# packages an OPERATING_SYSTEM package CONTAINS, and only once the document
# relates a package to it. SPDXRef-OperatingSystem- is the prefix trivy
# takes it by.
set(os_id "")
set(os_object "")
foreach(release /etc/os-release /usr/lib/os-release)
  if(EXISTS "${release}")
    file(STRINGS "${release}" os_lines REGEX "^(ID|VERSION_ID)=")
    set(os_name "")
    set(os_version "")
    foreach(line IN LISTS os_lines)
      if(line MATCHES "^ID=\"?([^\"]*)\"?$")
        set(os_name "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^VERSION_ID=\"?([^\"]*)\"?$")
        set(os_version "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    break()
  endif()
endforeach()
if(debs AND os_name STREQUAL "debian" AND os_version MATCHES "^[0-9]+$")
  set(os_id "SPDXRef-OperatingSystem-debian-${os_version}")
  package(os_object "${os_id}" debian "${os_version}" "Organization: Debian" NOASSERTION
          "      \"comment\": \"The Debian release the program was built on, which CONTAINS the Debian packages named here, as the builder's os-release names it, not a part of the package\",\n      \"primaryPackagePurpose\": \"OPERATING_SYSTEM\",\n")
elseif(debs)
  message(WARNING "The builder's os-release names no Debian release (ID=${os_name}, VERSION_ID=${os_version}): "
                  "the SBOM of the ${CPACK_GENERATOR} package names no operating system, and package/sbom-check fails it")
endif()

# Where CPack puts the packages, once this script is done with them.
set(destination "${CPACK_OUTPUT_FILE_PREFIX}")
if(NOT destination)
  set(destination "${CPACK_PACKAGE_DIRECTORY}")
endif()
string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)
# The supplier is the packager where the package names one (a .deb's
# Maintainer, an .rpm's Packager); a tarball or a zip names none, and its
# SBOM does not vary with who configured the build.
set(packager NOASSERTION)
if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$"
   AND CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^([^<>@]+) <([^<> ]+@[^<> ]+)>$")
  set(packager "Person: ${CMAKE_MATCH_1} (${CMAKE_MATCH_2})")
endif()
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(program menu.exe)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(program bin/menu)
else()
  set(program /usr/bin/menu)
endif()
if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  set(purpose INSTALL)
else()
  set(purpose ARCHIVE)
endif()

foreach(file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${file}" NAME)
  file(SHA256 "${file}" sha256)
  # A name-based UUID (version 5) in the URL namespace, of the file's name and bytes.
  string(UUID uuid NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${name} ${sha256}" TYPE SHA1)
  json(document_name "${name}")
  json(namespace "https://spdx.org/spdxdocs/${name}-${uuid}")
  json(info "${source_info}")
  json(comment "The program, ${program} in ${name}, is linked static: it contains the packages it STATIC_LINKs.")

  package(artefact SPDXRef-Artefact "${name}" "${CPACK_MENU_VERSION}" "${packager}" NOASSERTION
          "      \"packageFileName\": ${document_name},\n      \"checksums\": [\n        {\n          \"algorithm\": \"SHA256\",\n          \"checksumValue\": \"${sha256}\"\n        }\n      ],\n      \"primaryPackagePurpose\": \"${purpose}\",\n")
  package(menu SPDXRef-Package-menu menu "${CPACK_MENU_VERSION}" "Organization: the menu authors" MIT
          "      \"sourceInfo\": ${info},\n      \"comment\": ${comment},\n      \"primaryPackagePurpose\": \"APPLICATION\",\n")
  set(objects "${artefact}" "${menu}")
  if(os_object)
    list(APPEND objects "${os_object}")
  endif()
  foreach(entry IN LISTS debs sources)
    string(REGEX REPLACE "^[^|]*\\|" "" entry "${entry}")
    list(APPEND objects "${entry}")
  endforeach()
  list(JOIN objects ",\n" objects)

  # Every regular file the package installs or unpacks, as it holds it (a
  # .deb's data, an .rpm's payload, a tarball's or a zip's members), by
  # its path there, "./" before it, with its SHA1 (which SPDX asks of every
  # file) and SHA256: read back from the package itself.
  set(unpacked "${CPACK_TOPLEVEL_DIRECTORY}/sbom-members")
  file(REMOVE_RECURSE "${unpacked}")
  file(MAKE_DIRECTORY "${unpacked}/outer")
  file(ARCHIVE_EXTRACT INPUT "${file}" DESTINATION "${unpacked}/outer")
  set(members_dir "${unpacked}/outer")
  if(CPACK_GENERATOR STREQUAL "DEB")
    file(GLOB data "${unpacked}/outer/data.tar*")
    list(LENGTH data data_count)
    if(NOT data_count EQUAL 1)
      message(FATAL_ERROR "${name}: ${data_count} data.tar members, not one, for its SBOM")
    endif()
    file(MAKE_DIRECTORY "${unpacked}/data")
    file(ARCHIVE_EXTRACT INPUT "${data}" DESTINATION "${unpacked}/data")
    set(members_dir "${unpacked}/data")
  endif()
  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${members_dir}" "${members_dir}/*")
  list(SORT members)
  set(file_objects "")
  set(file_ids "")
  foreach(member IN LISTS members)
    if(IS_SYMLINK "${members_dir}/${member}")
      message(FATAL_ERROR "${name} holds ${member}, a symbolic link, which its SBOM does not list")
    endif()
    file(SHA1 "${members_dir}/${member}" member_sha1)
    file(SHA256 "${members_dir}/${member}" member_sha256)
    spdx_id(file_id File "${member}")
    if(file_id IN_LIST file_ids)
      message(FATAL_ERROR "${name}: two of its members give the SBOM the identifier ${file_id}")
    endif()
    list(APPEND file_ids "${file_id}")
    json(member_name "./${member}")
    string(CONCAT object "    {\n      \"SPDXID\": \"${file_id}\",\n      \"fileName\": ${member_name},\n"
           "      \"checksums\": [\n        {\n          \"algorithm\": \"SHA1\",\n"
           "          \"checksumValue\": \"${member_sha1}\"\n        },\n        {\n"
           "          \"algorithm\": \"SHA256\",\n          \"checksumValue\": \"${member_sha256}\"\n        }\n      ],\n"
           "      \"licenseConcluded\": \"NOASSERTION\",\n      \"copyrightText\": \"NOASSERTION\"\n    }")
    list(APPEND file_objects "${object}")
  endforeach()
  file(REMOVE_RECURSE "${unpacked}")
  list(JOIN file_objects ",\n" file_objects)

  set(relationships "SPDXRef-DOCUMENT DESCRIBES SPDXRef-Artefact" "SPDXRef-Artefact CONTAINS SPDXRef-Package-menu")
  foreach(id IN LISTS file_ids)
    list(APPEND relationships "SPDXRef-Artefact CONTAINS ${id}")
  endforeach()
  if(os_id)
    list(APPEND relationships "SPDXRef-Artefact OTHER ${os_id}")
    foreach(id IN LISTS links)
      list(APPEND relationships "${os_id} CONTAINS ${id}")
    endforeach()
  endif()
  foreach(id IN LISTS links)
    list(APPEND relationships "SPDXRef-Package-menu STATIC_LINK ${id}")
  endforeach()
  list(APPEND relationships ${generated})
  set(written "")
  foreach(relationship IN LISTS relationships)
    string(REPLACE " " ";" parts "${relationship}")
    list(GET parts 0 element)
    list(GET parts 1 type)
    list(GET parts 2 related)
    set(about "")
    if(type STREQUAL "OTHER")
      set(about ",\n      \"comment\": \"built on it: the Debian release whose packages menu links in\"")
    endif()
    string(CONCAT object "    {\n      \"spdxElementId\": \"${element}\",\n"
           "      \"relationshipType\": \"${type}\",\n      \"relatedSpdxElement\": \"${related}\"${about}\n    }")
    list(APPEND written "${object}")
  endforeach()
  list(JOIN written ",\n" written)

  set(licences "")
  if(extracted)
    string(CONCAT licences
           "  \"hasExtractedLicensingInfos\": [\n    {\n"
           "      \"licenseId\": \"LicenseRef-mingw-w64-public-domain\",\n"
           "      \"name\": \"mingw-w64's files in the public domain\",\n"
           "      \"extractedText\": \"Files of the mingw-w64 runtime that their authors placed in the public domain, "
           "as Debian's copyright file for mingw-w64 says (mingw-w64-copyright.txt beside the program, "
           "with the runtime's other licences)\"\n"
           "    }\n  ],\n")
  endif()

  string(CONCAT document
         "{\n  \"spdxVersion\": \"SPDX-2.3\",\n  \"dataLicense\": \"CC0-1.0\",\n"
         "  \"SPDXID\": \"SPDXRef-DOCUMENT\",\n  \"name\": ${document_name},\n"
         "  \"documentNamespace\": ${namespace},\n"
         "  \"creationInfo\": {\n    \"created\": \"${created}\",\n"
         "    \"creators\": [\n      \"Tool: CPack-${CMAKE_VERSION}\"\n    ]\n  },\n"
         "  \"packages\": [\n${objects}\n  ],\n  \"files\": [\n${file_objects}\n  ],\n${licences}"
         "  \"relationships\": [\n${written}\n  ]\n}\n")
  file(WRITE "${destination}/${name}.spdx.json" "${document}")
  message(STATUS "${destination}/${name}.spdx.json: ${name} ${sha256}")
endforeach()
cmake_policy(POP)
