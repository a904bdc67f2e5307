# Debian packages made by `cpack -G DEB` from the install components: libkqcommon1 holds the
# Runtime component, libkqcommon-dev the Development one and depends on the exact same version
# of libkqcommon1; with KQ_BUILD_DOCS, libkqcommon-doc (architecture all) holds the Doc one, the
# reference as HTML and man pages and the guide. The run-time package's dependencies come from dpkg-shlibdeps over the
# libraries the shared library really links. Build the packages from a tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr and the distribution's CMAKE_INSTALL_LIBDIR.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kqcommon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KQCommon developers <kqcommon@example.org>")
set(CPACK_PACKAGE_VENDOR "the KQCommon developers")
# The licence, MIT, for the generators that show or embed one.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
if(KQ_BUILD_DOCS)
  list(APPEND CPACK_COMPONENTS_ALL Doc)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkqcommon${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Control files of the run-time package: shlibs (a program built against this version needs a
# library of its major version at least this new; CPack would generate an exact "=") and the
# ldconfig trigger. CPack also calls ldconfig from postinst and postrm, which lintian only
# warns about.
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/shlibs.in ${CMAKE_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/debian/shlibs ${CMAKE_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "common run-time library of an on-air titling system
Frame-buffer compositing (fills, blends, stretches, field-wise composites
over a background), display of frames in a window, wave sound playback, the
table of working directories and the archive form of styled-text attributes.

This package contains the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkqcommon-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "common run-time library of an on-air titling system - development files
Frame-buffer compositing, display, wave sound playback, working directories and
styled-text attributes for an on-air titling system.

This package contains the C++17 headers, KQCommon.pc and the CMake package
KQCommon::KQCommon.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS libkqcommon-doc)

set(CPACK_DEBIAN_DOC_PACKAGE_NAME libkqcommon-doc)
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DOC_DESCRIPTION "common run-time library of an on-air titling system - documentation
The reference of every public declaration of the library as HTML and as
section-3 manual pages (man 3 CKQBuffer), and the guide: start-up order,
threads and locks, fields, fades and rectangles, the sound device, the path
table and the archive records.")

# Each package's copyright and changelog; only component installs (cpack) write them.
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} kq_upper)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${kq_upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
