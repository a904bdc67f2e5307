# Tests of the library as a shipped shared object: its exported set, its behaviour beside a host
# that has Windows shims of its own, and unloading.

# Every exported symbol is listed in the version script and every symbol marked for export is
# exported; no standard-library or GNU-unique symbols.
add_test(NAME library_exports
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:KQCommon>
          ${KQ_VERSION_SCRIPT} $<TARGET_FILE:KQCommonInternal>)
set_tests_properties(library_exports PROPERTIES LABELS library_exports)

# The host exports its shims like a program built with default visibility and linked with
# -rdynamic, so they could interpose.
set_target_properties(library_host_shims_test PROPERTIES
  ENABLE_EXPORTS ON CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
target_compile_definitions(library_host_shims_test PRIVATE
  KQ_LIBRARY_SONAME="$<TARGET_SONAME_FILE_NAME:KQCommon>")
target_link_libraries(library_host_shims_test PRIVATE ${CMAKE_DL_LIBS})

# Loads a copy of the library with dlopen; it does not link the library. It links FFmpeg's
# utilities itself, so they outlive the library.
add_executable(library_reload_test_program ${CMAKE_CURRENT_LIST_DIR}/library_reload.cpp)
target_include_directories(library_reload_test_program PRIVATE
  ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(library_reload_test_program PRIVATE
  KQ_LIBRARY_FILE="$<TARGET_FILE:KQCommon>" KQ_LIBRARY_SONAME="$<TARGET_SONAME_FILE_NAME:KQCommon>")
target_link_libraries(library_reload_test_program PRIVATE
  PkgConfig::FFMPEG GTest::gtest GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(library_reload_test_program KQCommon)
gtest_discover_tests(library_reload_test_program DISCOVERY_TIMEOUT 60 PROPERTIES LABELS library_reload)
