#!/usr/bin/env bash
# Cross-builds everything for 32-bit ARM into build-arm/ and runs the tests
# under qemu-arm, installing what is missing first. Ends with CTest's summary;
# exits non-zero on any failure. Tests labelled "native" (they must run as
# native processes) and "e2e" (they need a display server or namespaces of
# the build machine) are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/deps.sh g++-arm-linux-gnueabihf qemu-user
tools/arm-sysroot.sh build-arm/sysroot

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build-arm -DCMAKE_BUILD_TYPE=RelWithDebInfo \
             --toolchain cmake/arm-linux-gnueabihf.cmake \
             -DCMAKE_SYSROOT="$root/build-arm/sysroot" &&
       cmake --build build-arm -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
ctest --test-dir build-arm -j "$(nproc)" --output-on-failure -LE '^(native|e2e)$'
