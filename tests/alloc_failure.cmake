# Allocation-failure injection (alloc_failure.h): programs named *_alloc_test.cpp or
# *_alloc_internal_test.cpp get the replacement allocators; any other program may link
# KQAllocFailure itself. An object library, so that the replacements are always linked in (an
# archive member defining malloc would never be pulled in: the C library defines it already).
add_library(KQAllocFailure OBJECT ${CMAKE_CURRENT_LIST_DIR}/alloc_failure.cpp)
# The sanitizer runtimes call malloc before their shadow memory exists: no instrumentation here.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/alloc_failure.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
# Headers only: a program links the library itself, shared or as the internal archive.
target_include_directories(KQAllocFailure PRIVATE $<TARGET_PROPERTY:KQCommon,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(KQAllocFailure PRIVATE GTest::gtest)
# The sanitizer runtime finds the program's leak suppressions only among its dynamic symbols.
target_link_options(KQAllocFailure INTERFACE "LINKER:--export-dynamic-symbol=__lsan_default_suppressions")
foreach(src IN LISTS KQ_TEST_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  if(name MATCHES "_alloc(_internal)?_test$")
    target_link_libraries(${name} PRIVATE KQAllocFailure)
  endif()
endforeach()
