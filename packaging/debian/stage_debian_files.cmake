# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged trees of the packages
# (one folder per install component), after the project's installation and
# before the .debs are made: adds what Debian asks of every binary package
# and that a plain installation does not carry. In /usr/share/doc/<package>:
# copyright, the licence (LICENSE) in the machine-readable format, and changelog.Debian.gz; the manual pages
# compressed. Compression is gzip -9n: no name or time stamp in the file, so
# the same tree gives the same bytes.
cmake_minimum_required(VERSION 3.25)

function(gzip_in_place file)
  execute_process(COMMAND "${CPACK_BIG5P_GZIP}" -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
endfunction()

# The copyright text is the same for every package.
file(READ "${CPACK_BIG5P_COPYRIGHT_HEADER}" header)
file(STRINGS "${CPACK_BIG5P_LICENSE_FILE}" licence_lines)
set(body "")
set(in_text OFF)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Permission is hereby granted")
    set(in_text ON)
  endif()
  if(in_text)
    if(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endif()
endforeach()
if(body STREQUAL "")
  message(FATAL_ERROR "${CPACK_BIG5P_LICENSE_FILE}: no licence text found")
endif()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT IS_DIRECTORY "${usr}" OR package STREQUAL "")
    message(FATAL_ERROR "no staged tree of ${component} (package '${package}') at ${usr}")
  endif()
  set(doc "${usr}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(WRITE "${doc}/copyright" "${header}${body}")
  file(COPY_FILE "${CPACK_BIG5P_CHANGELOG}" "${doc}/changelog.Debian")
  gzip_in_place("${doc}/changelog.Debian")
  file(GLOB_RECURSE manual_pages "${usr}/share/man/*")
  foreach(page IN LISTS manual_pages)
    if(NOT page MATCHES "\\.gz$")
      gzip_in_place("${page}")
    endif()
  endforeach()
endforeach()
