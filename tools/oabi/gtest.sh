#!/usr/bin/env bash
# Makes DIR the old-ABI root file system LOWER (libs.sh) with GoogleTest
# added, static and without threads, with its CMake package files, so that
# the unit tests cross-build for the console's firmware and run under
# qemu-arm (tools/test-arm.sh oabi). Built from the source Debian's googletest
# package installs in /usr/src/googletest, with the project's own toolchain
# file: the first thing that file builds. No part of it goes into the program.
# Its death tests fork instead of calling clone, whose header GoogleTest
# counts on the C++ library's thread layer to bring in, and this one has none.
# Usage: gtest.sh LOWER DIR
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 LOWER DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
"$here/../lib/deps.sh" googletest
source "$here/layer.sh"

toolchain=$(cd "$here/../../cmake" && pwd)

build() {
    local log=$OABI_WORK/gtest.log
    # Flags given in CXXFLAGS add to the toolchain file's; CMAKE_CXX_FLAGS
    # would replace them.
    cacheStep "$log" . env CXXFLAGS=-DGTEST_HAS_CLONE=0 cmake -S /usr/src/googletest -B build \
        --toolchain "$toolchain/arm-oabi.cmake" -DCMAKE_SYSROOT="$OABI_ROOT" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON
    cacheStep "$log" . cmake --build build -j2
    cacheStep "$log" . env DESTDIR="$OABI_ROOT" cmake --install build
}

oabiLayer gtest "$2" "$1" build "$toolchain/arm-oabi.cmake" \
    "$toolchain/arm-linux-gnueabihf.cmake" "googletest=$(dpkg-query -W -f='${Version}' googletest)"
