# Cross-compiles the library, the program and the tests for 32-bit ARM Linux,
# and runs the test programs under qemu-arm (while building, to list the tests,
# and under ctest).
#
#   cmake -S . -B build-arm --toolchain cmake/arm-linux-gnueabihf.cmake \
#         -DCMAKE_SYSROOT=$PWD/build-arm/sysroot
#
# Two settings choose the toolchain, and nothing else here names one:
#
#   STOPWATCH_CROSS_PREFIX  what comes before gcc and g++ in the compilers'
#                           names, with a path if they are not on PATH. Default
#                           arm-linux-gnueabihf- (Debian's g++-arm-linux-gnueabihf).
#   CMAKE_SYSROOT           (required) the target's root file system, with SDL 1.2
#                           and SDL_image 1.2 and their pkg-config files, and
#                           GoogleTest unless BUILD_TESTING is OFF. qemu-arm loads
#                           the programs' shared libraries from it too.
#                           tools/lib/arm-sysroot.sh makes one from Debian's armhf
#                           or armel packages; tools/lib/static-libs.sh makes the
#                           one of static libraries the handheld package links
#                           (with -DSTOPWATCH_STATIC=ON).
#
# The console's own toolchain goes in by naming its prefix and its sysroot, e.g.
#   -DSTOPWATCH_CROSS_PREFIX=/opt/console/bin/arm-console-linux-gnueabi-
#   -DCMAKE_SYSROOT=/opt/console/sysroot
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(STOPWATCH_CROSS_PREFIX "arm-linux-gnueabihf-" CACHE STRING
    "Prefix of the cross compilers' names, with a path if they are not on PATH")
if(NOT CMAKE_SYSROOT)
  message(FATAL_ERROR "Give the target's root file system with -DCMAKE_SYSROOT=DIR "
                      "(tools/lib/arm-sysroot.sh DIR makes one)")
endif()
# The checks CMake compiles while configuring read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STOPWATCH_CROSS_PREFIX)

set(CMAKE_C_COMPILER "${STOPWATCH_CROSS_PREFIX}gcc")
set(CMAKE_CXX_COMPILER "${STOPWATCH_CROSS_PREFIX}g++")

# Libraries, headers and packages come from the sysroot only; programs run
# while building (pkg-config, the emulator) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build machine's pkg-config, reading only the sysroot's .pc files and
# placing their paths inside it. Debian keeps them under the multiarch
# directory, named like the prefix; other sysroots under plain lib/.
get_filename_component(_stopwatch_triplet "${STOPWATCH_CROSS_PREFIX}" NAME)
string(REGEX REPLACE "-$" "" _stopwatch_triplet "${_stopwatch_triplet}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_SYSROOT}/usr/lib/${_stopwatch_triplet}/pkgconfig:${CMAKE_SYSROOT}/usr/lib/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L "${CMAKE_SYSROOT}")
