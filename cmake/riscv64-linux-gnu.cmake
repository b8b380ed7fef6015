# Cross-builds the programs, zorm and the unit tests for Linux on riscv64 with
# Debian's g++-riscv64-linux-gnu, and runs the tests under qemu-riscv64.
#   cmake -S . -B build/riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(ZORM_DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
