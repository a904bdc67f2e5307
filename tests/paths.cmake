# The installation test runs paths_probe against a copy of the library placed in a fresh prefix,
# so that the library finds its own folder there. The probe carries no search path of its own:
# the test points it at the prefix's library folder.
add_executable(paths_probe ${CMAKE_CURRENT_LIST_DIR}/paths_probe.cpp)
target_link_libraries(paths_probe PRIVATE KQCommon)
set_target_properties(paths_probe PROPERTIES SKIP_BUILD_RPATH TRUE)
add_dependencies(paths_install_test paths_probe)
target_compile_definitions(paths_install_test PRIVATE
  KQ_PATHS_PROBE="$<TARGET_FILE:paths_probe>"
  KQ_PROGRAM_RUNNER="${KQ_PROGRAM_RUNNER}"
  KQ_LIBRARY_FILE="$<TARGET_FILE:KQCommon>"
  KQ_LIBRARY_SONAME="$<TARGET_SONAME_FILE_NAME:KQCommon>")
