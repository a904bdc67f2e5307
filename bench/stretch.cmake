# The stretch benchmark compares with pixman's bilinear scaling and libyuv's ARGBScale; only the
# benchmark links them.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
target_include_directories(stretch_bench PRIVATE ${LIBYUV_INCLUDE_DIR})
target_link_libraries(stretch_bench PRIVATE PkgConfig::PIXMAN ${LIBYUV_LIBRARY})
