# The demonstration program's tests: run the built program and check what it writes.
if(TARGET kqtitle)
  foreach(name kqtitle_test kqtitle_video_test kqtitle_text_test)
    add_executable(${name} kqtitle/${name}.cpp)
    target_link_libraries(${name} PRIVATE kqtitle_parts GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE KQTITLE_PROGRAM="${KQ_PROGRAM_RUNNER}$<TARGET_FILE:kqtitle>"
                                               KQTITLE_TITLES="${CMAKE_SOURCE_DIR}/tools/kqtitle/titles")
    add_dependencies(${name} kqtitle)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS kqtitle_test)
  endforeach()
endif()
