# The parallel blit test nests blits in oneTBB tasks of its own.
target_link_libraries(blit_parallel_test PRIVATE TBB::tbb)
# The stretch test runs stretches in task arenas of its own.
target_link_libraries(stretch_parallel_test PRIVATE TBB::tbb)
# The row-loop test runs loops in an arena of one thread.
target_link_libraries(blit_parallel_internal_test PRIVATE TBB::tbb)
