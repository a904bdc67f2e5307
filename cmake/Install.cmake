include(CMakePackageConfigHelpers)

install(TARGETS KQCommon EXPORT KQCommonTargets
  LIBRARY DESTINATION lib
  INCLUDES DESTINATION include)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/KQCommon DESTINATION include)
install(FILES ${CMAKE_BINARY_DIR}/generated/KQCommon/KQCommon.h DESTINATION include/KQCommon)

install(EXPORT KQCommonTargets NAMESPACE KQCommon:: DESTINATION lib/cmake/KQCommon)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KQCommonConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KQCommonConfig.cmake INSTALL_DESTINATION lib/cmake/KQCommon)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KQCommonConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KQCommonConfig.cmake ${CMAKE_BINARY_DIR}/KQCommonConfigVersion.cmake
  DESTINATION lib/cmake/KQCommon)

configure_file(${CMAKE_SOURCE_DIR}/cmake/KQCommon.pc.in ${CMAKE_BINARY_DIR}/KQCommon.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/KQCommon.pc DESTINATION lib/pkgconfig)
