# Install layout, by component: Runtime is the shared library a program needs to run,
# Development what building against it needs (headers, the link name, KQCommon.pc and the CMake
# package). Every folder comes from GNUInstallDirs, so CMAKE_INSTALL_LIBDIR moves the library,
# the .pc and the package together.
include(CMakePackageConfigHelpers)

set(KQ_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KQCommon)

install(TARGETS KQCommon EXPORT KQCommonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/KQCommon DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)
install(FILES ${CMAKE_BINARY_DIR}/generated/KQCommon/KQCommon.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KQCommon COMPONENT Development)

install(EXPORT KQCommonTargets NAMESPACE KQCommon:: DESTINATION ${KQ_CMAKE_PACKAGE_DIR}
  COMPONENT Development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KQCommonConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KQCommonConfig.cmake INSTALL_DESTINATION ${KQ_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KQCommonConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KQCommonConfig.cmake ${CMAKE_BINARY_DIR}/KQCommonConfigVersion.cmake
  DESTINATION ${KQ_CMAKE_PACKAGE_DIR} COMPONENT Development)

# The .pc is written when it is installed, so that it names the prefix it is installed under
# (cmake --install --prefix P, or /usr for the packages, which cpack stages through DESTDIR).
install(CODE "
  set(KQ_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/KQCommon.pc.in\" \"${CMAKE_BINARY_DIR}/KQCommon.pc\" @ONLY)"
  COMPONENT Development)
install(FILES ${CMAKE_BINARY_DIR}/KQCommon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

# The examples and their CMake project, where the -dev package keeps its documentation.
file(GLOB KQ_EXAMPLE_SOURCES ${CMAKE_SOURCE_DIR}/examples/*.cpp)
install(FILES ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt ${KQ_EXAMPLE_SOURCES}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libkqcommon-dev/examples COMPONENT Development)

include(${CMAKE_SOURCE_DIR}/cmake/Packaging.cmake)
