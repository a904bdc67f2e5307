# Cross build for 64-bit ARM Linux on a Debian host: the aarch64-linux-gnu cross compilers, the
# dependencies as multiarch :arm64 packages (dpkg --add-architecture arm64), and the programs run
# through qemu user emulation (tests, test discovery).
#   cmake -S . -B _build/aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Multiarch libraries live beside the host's under /usr: search there for libraries, headers and
# packages, and only take programs (ffmpeg for the sound fixtures) from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The emulated processor is a Cortex-A53, which has the ARMv8.0 instructions and nothing later, so
# the tests show that the build runs on every 64-bit ARM processor.
find_program(KQ_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(KQ_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KQ_QEMU_AARCH64} -cpu cortex-a53)
endif()
