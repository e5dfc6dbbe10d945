#!/usr/bin/env bash
# Runs the device tests (tests/device, CTest label "device"): the handheld
# package for armel (tools/package.sh, which makes it when it is missing or
# stale) on an emulated console-shaped ARM device with Debian armhf's kernel,
# its 16-bit framebuffer and its joystick, and no shared library anywhere.
# Installs what is missing first; the kernel and busybox are downloaded once
# into build/tests/device/guest. The same tests run again, on the armhf
# package and on the stock firmware's (dist/stopwatch-oabi.zip, its buttons
# written to a file that stands for its GPIO registers, and for the check
# that presses them all, to one that stands for its key device), on an old-ABI
# kernel of our own (tools/oabi/kernel.sh, built once into the cache). The
# device's other programs (its agent, the stand-in menu, the timed copies for
# the figures, the probes of the kernel) are built statically on each
# package's libraries in build-device/ (armel), build-device-armhf/ and
# build-device-oabi/. Ends with CTest's summary; exits
# non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source tools/lib/packages.sh
tools/lib/deps.sh "${devicePackages[@]}"
tools/package.sh armel armhf oabi
# The old-ABI kernel, built once into the cache: the armhf package's tests run
# on it (armel glibc programs cannot: they read the kernel helper page, which
# it has not), and so do the stock firmware's package's.
tools/oabi/kernel.sh build/tests/device/old-abi-kernel

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The device's other programs, static, on each package's libraries.
guestBuild() { # DIR TOOLCHAIN CROSS-PREFIX PACKAGE-BUILD
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
          --toolchain "cmake/$2.cmake" -DSTOPWATCH_CROSS_PREFIX="$3" \
          -DCMAKE_SYSROOT="$root/build-package/$4/libs" -DSTOPWATCH_STATIC=ON &&
    cmake --build "$1" -j "$(nproc)" --target guest_agent menu_standin bare_sdl \
          stopwatch_timed old_abi_write helper_page_load
}
if ! { guestBuild build-device arm-linux-gnueabihf arm-linux-gnueabi- armel &&
       guestBuild build-device-armhf arm-linux-gnueabihf arm-linux-gnueabihf- armhf &&
       guestBuild build-device-oabi arm-oabi arm-linux-gnueabi- oabi; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
# Only the harness is built in build/; the rest of it is tools/test.sh's.
tools/lib/build.sh build -DBUILD_TESTING=ON -DSTOPWATCH_DEVICE_BUILD="$root/build-device" \
    -DSTOPWATCH_DEVICE_PACKAGE="$root/dist/stopwatch-armel.zip" \
    -DSTOPWATCH_DEVICE_KERNEL="$root/build/tests/device/old-abi-kernel" \
    -DSTOPWATCH_DEVICE_KERNEL_BUILD="$root/build-device-armhf" \
    -DSTOPWATCH_DEVICE_KERNEL_PACKAGE="$root/dist/stopwatch-armhf.zip" \
    -DSTOPWATCH_DEVICE_OABI_BUILD="$root/build-device-oabi" \
    -DSTOPWATCH_DEVICE_OABI_PACKAGE="$root/dist/stopwatch-oabi.zip" --target device_test
ctest --test-dir build -L '^device$' --output-on-failure --no-tests=error
