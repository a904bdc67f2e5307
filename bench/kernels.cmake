# pixman's OVER compositing is the peer the kernel benchmark measures the blend against.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(kernels_bench PRIVATE PkgConfig::PIXMAN)
