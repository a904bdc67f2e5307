# The target table compares with pixman (OVER, bilinear OVER) and libyuv's bilinear ARGBScale.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
target_include_directories(targets_bench PRIVATE ${LIBYUV_INCLUDE_DIR})
target_link_libraries(targets_bench PRIVATE PkgConfig::PIXMAN ${LIBYUV_LIBRARY})
