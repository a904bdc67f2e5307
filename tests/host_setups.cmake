# The scheduler set-ups test makes arenas and loops of its own and starts itself again as the
# child of each set-up, through the emulator of a cross build.
target_link_libraries(host_setups_parallel_test PRIVATE TBB::tbb)
target_compile_definitions(host_setups_parallel_test PRIVATE KQ_PROGRAM_RUNNER="${KQ_PROGRAM_RUNNER}")
