# Cross-builds the programs, zorm and the unit tests for Linux on s390x (IBM
# Z, the one big-endian processor among the builds) with Debian's
# g++-s390x-linux-gnu, and runs the tests under qemu-s390x.
#   cmake -S . -B build/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZORM_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
