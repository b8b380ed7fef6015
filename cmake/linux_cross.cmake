# What the Linux cross builds share; each architecture's toolchain file
# (cmake/aarch64-linux-gnu.cmake, cmake/riscv64-linux-gnu.cmake,
# cmake/s390x-linux-gnu.cmake) sets
# CMAKE_SYSTEM_PROCESSOR to the GNU name of the processor and
# ZORM_DEBIAN_ARCHITECTURE to Debian's, then includes this file.
#
# Debian's cross compilers (g++-<processor>-linux-gnu) build against the
# target's C library in /usr/<processor>-linux-gnu and, last, search
# /usr/include, where the header-only libraries zorm uses (CLI11,
# nlohmann-json) lie for every architecture. Libraries are found only in the
# multiarch folders of the target (CMAKE_LIBRARY_ARCHITECTURE, which CMake
# takes from the compiler), there or under ZORM_TARGET_LIBRARIES
# (CMakeLists.txt), so no library of this machine is linked in.
set(CMAKE_SYSTEM_NAME Linux)
# pkg-config, which some Find modules ask first, reads the target's .pc files
# only: this machine's would point them at its own libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CMAKE_SYSTEM_PROCESSOR}-linux-gnu/pkgconfig:/usr/share/pkgconfig")

set(ZORM_CROSS_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(ZORM_CROSS_SYSROOT /usr/${ZORM_CROSS_TRIPLET})
set(CMAKE_C_COMPILER ${ZORM_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZORM_CROSS_TRIPLET}-g++)
find_program(ZORM_CROSS_CXX_FOUND ${CMAKE_CXX_COMPILER})
if(NOT ZORM_CROSS_CXX_FOUND)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} not found: install Debian's g++-${ZORM_CROSS_TRIPLET}")
endif()

# The test programs run under qemu-user in the build's root of the target's
# libraries (cmake/qemu_user.cmake; tests/cross/emulator.sh.in skips the
# tests, with the reason, where qemu-user or the C library is missing).
set(ZORM_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/emulator)
