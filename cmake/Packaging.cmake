# `cpack -G DEB` in a build tree configured with -DCMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh does both) makes the Debian packages of the installed
# tree, one per install component: big5p-iconv (the component "main":
# everything but the Python codec) and, where the tree builds the Python
# package, python3-big5plus (the component "python"), the codec for
# Debian's python3. With that prefix the gconv module lands in the system's
# gconv directory and its configuration in gconv-modules.d there (gconv/);
# big5p-iconv's maintainer scripts rebuild the system iconv's cache on
# installation and removal, and whenever another package (the C library's)
# changes that directory; python3-big5plus's compile the codec's Python
# files on installation and remove what they wrote on removal.
set(CPACK_PACKAGE_NAME "big5p-iconv")
set(CPACK_PACKAGE_VENDOR "big5p-iconv developers")
set(CPACK_PACKAGE_CONTACT "big5p-iconv developers <maintainers@big5p-iconv.invalid>")
# Each package's description is its summary line and its paragraphs
# (CPACK_DEBIAN_<COMPONENT>_DESCRIPTION); CPACK_PACKAGE_DESCRIPTION_SUMMARY
# is left to cpack's default, which it would otherwise put above both.
set(big5p_package_summary "BIG5+ (Big5 with the extension ideographs) for iconv")

# big5p_wrap_paragraphs(<var> <paragraph>...): the paragraphs filled to
# lines of at most 72 columns, an empty line between two, for a Debian
# extended description: cpack puts one space before each line (so that
# programs such as `apt show` fill them again to their width) and " ." for
# an empty one. (A line given with a space in front would stay as it is,
# unfilled.) A paragraph may hold no ";": CMake would take it for a list.
function(big5p_wrap_paragraphs var)
  set(out "")
  foreach(paragraph IN LISTS ARGN)
    string(REGEX REPLACE "[ \n]+" ";" words "${paragraph}")
    set(line "")
    foreach(word IN LISTS words)
      string(LENGTH "${line} ${word}" length)
      if(word STREQUAL "")
        continue()
      elseif(line STREQUAL "")
        set(line "${word}")
      elseif(length GREATER 72)
        string(APPEND out "${line}\n")
        set(line "${word}")
      else()
        string(APPEND line " ${word}")
      endif()
    endforeach()
    string(APPEND out "${line}\n\n")
  endforeach()
  string(REGEX REPLACE "\n\n$" "" out "${out}")
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# The description names every module of the list of pairs
# (modules/CMakeLists.txt), so that it follows the list.
big5p_pairs(big5p_package_pairs)
list(LENGTH big5p_package_pairs big5p_package_pair_count)
set(big5p_package_modules "")
set(index 0)
foreach(pair IN LISTS big5p_package_pairs)
  math(EXPR index "${index} + 1")
  if(index EQUAL 1)
    set(big5p_package_modules "${pair}.so")
  elseif(index EQUAL big5p_package_pair_count)
    string(APPEND big5p_package_modules " and ${pair}.so")
  else()
    string(APPEND big5p_package_modules ", ${pair}.so")
  endif()
endforeach()
set(big5p_package_python_note "")
if(TARGET big5p_python)
  set(big5p_package_python_note
      "The Python codec (codecs.lookup('big5plus')) is in the package python3-big5plus.")
endif()
big5p_wrap_paragraphs(CPACK_DEBIAN_MAIN_DESCRIPTION
  "The system iconv reads and writes BIG5+ under the names BIG5PLUS and
   BIG5-PLUS (a gconv module), in every program, with no GCONV_PATH."
  "Also: the big5p-iconv converter and its manual page, the
   ${big5p_package_pair_count} conversion modules ${big5p_package_modules}, the host library
   that loads them, with its header and pkg-config file, and the ICU
   converter big5plus in /usr/share/big5p-iconv/icu for programs that use
   ICU (uconv, PHP intl, PyICU), which find it with
   ICU_DATA=/usr/share/big5p-iconv/icu."
  ${big5p_package_python_note})
set(CPACK_DEBIAN_MAIN_DESCRIPTION "${big5p_package_summary}\n${CPACK_DEBIAN_MAIN_DESCRIPTION}")
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME "big5p-iconv")
set(CPACK_DEBIAN_MAIN_PACKAGE_SECTION "text")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main)
set(CPACK_COMPONENTS_GROUPING IGNORE)

# python3-big5plus: the codec for the interpreter the extension was built
# for (BIG5P_PYTHON, Debian's python3), in its dist-packages. It carries the
# engine compiled in and needs nothing of big5p-iconv.
if(TARGET big5p_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME "python3-big5plus")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION "python")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SOURCE "${CPACK_PACKAGE_NAME}")
  math(EXPR big5p_next_python_minor "${BIG5P_PYTHON_VERSION_MINOR} + 1")
  set(big5p_python_depends
      "python3 (>= 3.${BIG5P_PYTHON_VERSION_MINOR}~), python3 (<< 3.${big5p_next_python_minor})")
  big5p_wrap_paragraphs(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "The codec big5plus for Python 3: bytes.decode('big5plus'), str.encode,
     open(path, encoding='big5plus'), io.TextIOWrapper, the incremental
     codecs and every error handler, under the names big5plus, big5-plus,
     big5_plus and big5p. The conversion engine is compiled into the
     extension, which needs nothing but the C library."
    "The names work in every Python process without an import: big5plus.pth
     registers a codec search function at start-up, which imports the codec
     only when a BIG5+ name is first asked for (open(), pandas, the workers
     of multiprocessing or of a distributed scheduler)."
    "The system iconv's module, the converter and the ICU converter are in
     the package big5p-iconv.")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "BIG5+ (Big5 with the extension ideographs) codec for Python 3\n${CPACK_DEBIAN_PYTHON_DESCRIPTION}")
endif()
set(CPACK_GENERATOR "DEB")
# The package's version is the project's with the Debian revision of the top
# entry of packaging/debian/changelog, which must name the project's version.
set(BIG5P_DEBIAN_CHANGELOG "${CMAKE_SOURCE_DIR}/packaging/debian/changelog")
file(STRINGS "${BIG5P_DEBIAN_CHANGELOG}" changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${CPACK_PACKAGE_NAME} \\(([^ )]+)-([^ )-]+)\\) ")
  message(FATAL_ERROR "${BIG5P_DEBIAN_CHANGELOG}: the first line is no entry "
          "'${CPACK_PACKAGE_NAME} (<version>-<revision>) ...': ${changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${BIG5P_DEBIAN_CHANGELOG}: the top entry is version ${CMAKE_MATCH_1}, "
          "the project is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE "${CMAKE_MATCH_2}")
# Executables and shared objects are stripped when staged (cmake's install
# with strip: their symbol tables and debug information go, the dynamic
# symbols stay); no debug-symbol package is made.
set(CPACK_STRIP_FILES TRUE)
# The copyright file, changelog.Debian.gz and the compressed manual page are
# added to the staged tree (packaging/debian/stage_debian_files.cmake).
find_program(BIG5P_GZIP gzip)
set(CPACK_BIG5P_GZIP "${BIG5P_GZIP}")
set(CPACK_BIG5P_LICENSE_FILE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_BIG5P_CHANGELOG "${BIG5P_DEBIAN_CHANGELOG}")
configure_file("${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in"
               "${CMAKE_BINARY_DIR}/packaging/copyright.header" @ONLY)
set(CPACK_BIG5P_COPYRIGHT_HEADER "${CMAKE_BINARY_DIR}/packaging/copyright.header")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/packaging/debian/stage_debian_files.cmake")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
find_program(BIG5P_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BIG5P_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${big5p_python_depends}")
else()
  set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${big5p_python_depends}, libc6")
endif()
# iconvconfig, which the maintainer scripts run, comes with libc-bin, an
# essential package: no dependency is declared for it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(BIG5P_PACKAGE_CONTROL "${CMAKE_SOURCE_DIR}/packaging/debian/postinst"
                          "${CMAKE_SOURCE_DIR}/packaging/debian/postrm")
if(BIG5P_SYSTEM_GCONV_DIR)
  configure_file("${CMAKE_SOURCE_DIR}/packaging/debian/triggers.in"
                 "${CMAKE_BINARY_DIR}/packaging/triggers" @ONLY)
  list(APPEND BIG5P_PACKAGE_CONTROL "${CMAKE_BINARY_DIR}/packaging/triggers")
endif()
set(CPACK_DEBIAN_MAIN_PACKAGE_CONTROL_EXTRA "${BIG5P_PACKAGE_CONTROL}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/debian/python3/postinst"
                                              "${CMAKE_SOURCE_DIR}/packaging/debian/python3/prerm")

# A package of another prefix would put the gconv module where the system
# iconv never looks and name module directories the package does not hold.
set(BIG5P_PACKAGE_PREFIX_OK OFF)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND BIG5P_SYSTEM_GCONV_DIR STREQUAL
                                            "${CMAKE_INSTALL_FULL_LIBDIR}/gconv")
  set(BIG5P_PACKAGE_PREFIX_OK ON)
endif()
configure_file("${CMAKE_SOURCE_DIR}/packaging/CPackProjectConfig.cmake.in"
               "${CMAKE_BINARY_DIR}/packaging/CPackProjectConfig.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/CPackProjectConfig.cmake")
include(CPack)
