#!/usr/bin/env bash
# Runs the device tests (tests/device, CTest label "device"): the 32-bit ARM
# build's program in a full-system ARM emulation with Debian armhf's kernel,
# on the kernel's framebuffer and joystick. Installs what is missing first;
# the kernel and busybox are downloaded once into build/tests/device/guest.
# Needs the ARM build in build-arm/ (tools/test-arm.sh makes it). Ends with
# CTest's summary; exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/deps.sh qemu-system-arm kmod cpio g++-arm-linux-gnueabihf
[[ -x build-arm/stopwatch ]] || { echo "test-device: no build-arm/; run tools/test-arm.sh first" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Only the harness is built here; the rest of build/ is tools/test.sh's.
if ! { cmake -S . -B build -DBUILD_TESTING=ON -DSTOPWATCH_DEVICE_BUILD="$root/build-arm" &&
       cmake --build build-arm -j "$(nproc)" &&
       cmake --build build -j "$(nproc)" --target device_test; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
ctest --test-dir build -L '^device$' --output-on-failure
