# `cpack -G DEB` in a build tree configured with -DCMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh does both) makes a Debian package of the installed
# tree. With that prefix the gconv module lands in the system's gconv
# directory and its configuration in gconv-modules.d there (gconv/); the
# maintainer scripts rebuild the system iconv's cache on installation and
# removal, and whenever another package (the C library's) changes that
# directory.
set(CPACK_PACKAGE_NAME "big5p-iconv")
set(CPACK_PACKAGE_VENDOR "big5p-iconv developers")
set(CPACK_PACKAGE_CONTACT "big5p-iconv developers <maintainers@big5p-iconv.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BIG5+ (Big5 with the extension ideographs) for iconv")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The system iconv reads and writes BIG5+ under the names BIG5PLUS and
 BIG5-PLUS (a gconv module). Also: the big5p-iconv converter and its
 manual page, the conversion modules BIG5+%UCS-2BE.so and UCS-2BE%BIG5+.so,
 the host library that loads them, with its header and pkg-config file,
 and the ICU converter big5plus for programs that use ICU (with
 ICU_DATA=/usr/share/big5p-iconv/icu).")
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
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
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
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${BIG5P_PACKAGE_CONTROL}")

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
