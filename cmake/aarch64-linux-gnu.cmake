# Cross-builds the programs, zorm and the unit tests for Linux on arm64 with
# Debian's g++-aarch64-linux-gnu, and runs the tests under qemu-aarch64.
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZORM_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
