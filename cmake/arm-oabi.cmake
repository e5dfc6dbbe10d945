# Cross-compiles for the console's stock firmware: an ARM920T (ARMv4T, no
# floating-point unit) under Linux 2.4 with the old ARM ABI. Everything is
# linked statically against the old-ABI root file system that tools/oabi/
# builds (musl, GCC's ARMv4T runtime, libstdc++, zlib, libpng, SDL, the PNG
# loader and GoogleTest), given as CMAKE_SYSROOT:
#
#   cmake -S . -B build-oabi --toolchain cmake/arm-oabi.cmake \
#         -DCMAKE_SYSROOT=DIR -DSTOPWATCH_STATIC=ON
#
# The compiler is Debian's armel one (STOPWATCH_CROSS_PREFIX, as in
# arm-linux-gnueabihf.cmake, which this extends), turned to ARMv4T code, and
# kept off the build machine's C library, runtime and C++ headers by
# tools/oabi/gcc.specs. Whatever the build runs (test listing, tests) runs
# under qemu-arm; QEMU_CPU=ti925t makes that an ARMv4T core.
set(STOPWATCH_CROSS_PREFIX "arm-linux-gnueabi-" CACHE STRING
    "Prefix of the cross compilers' names, with a path if they are not on PATH")
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-gnueabihf.cmake)

get_filename_component(_stopwatch_specs "${CMAKE_CURRENT_LIST_DIR}/../tools/oabi/gcc.specs" ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-specs=${_stopwatch_specs} -march=armv4t -marm -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
