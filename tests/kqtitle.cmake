# The demonstration program's test: runs the built program and checks what it writes.
if(TARGET kqtitle)
  add_executable(kqtitle_test kqtitle/kqtitle_test.cpp)
  target_link_libraries(kqtitle_test PRIVATE kqtitle_parts GTest::gtest GTest::gtest_main)
  target_compile_definitions(kqtitle_test PRIVATE
                             KQTITLE_PROGRAM="${KQ_PROGRAM_RUNNER}$<TARGET_FILE:kqtitle>")
  add_dependencies(kqtitle_test kqtitle)
  gtest_discover_tests(kqtitle_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS kqtitle_test)
endif()
