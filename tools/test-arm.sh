#!/usr/bin/env bash
# Cross-builds everything for 32-bit ARM and runs the tests under qemu-arm,
# installing what is missing first, for each ARM flavour named (both when
# none is):
#   armhf  into build-arm/: Debian's armhf, ARMv7 with a floating-point unit
#   armel  into build-armel/: Debian's armel, ARMv5TE without one, as the
#          handheld package is built, run on an emulated ARM926 core
#          (QEMU_CPU=arm926)
#   oabi   into build-oabi/: the console's stock firmware, ARMv4T with the
#          old ABI, linked statically against the old-ABI root file system
#          (tools/oabi/), with SDL's joystick being the console's GPIO buttons,
#          run on an emulated ARMv4T core (QEMU_CPU=ti925t), which faults on
#          any later instruction; every data access of the tests is counted
#          (oabi/unaligned_accesses.c), and none may be unaligned, which an
#          ARMv4T core does not carry out as QEMU does (oabi/check-aligned.sh)
# Ends with CTest's summary for each; exits non-zero on any failure. Tests
# labelled "native" (they must run as native processes) and "e2e" (they need
# a display server or namespaces of the build machine) are left out.
# Usage: test-arm.sh [armhf|armel|oabi]...   (all three when none is named)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(armhf armel oabi)
source tools/lib/packages.sh
tools/lib/deps.sh "${armPackages[@]}"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for arch in "${arches[@]}"; do
    case $arch in
        armhf) build=build-arm prefix=arm-linux-gnueabihf- cpu=max ;;&
        armel) build=build-armel prefix=arm-linux-gnueabi- cpu=arm926 ;;&
        armhf|armel)
            toolchain=arm-linux-gnueabihf options=() accesses=
            sysroot=(tools/lib/arm-sysroot.sh "$build/sysroot" "$arch") ;;
        oabi)
            build=build-oabi prefix=arm-linux-gnueabi- cpu=ti925t toolchain=arm-oabi
            options=(-DSTOPWATCH_STATIC=ON -DSTOPWATCH_GPIO_JOYSTICK=ON)
            sysroot=(tools/oabi/sysroot.sh gtest "$build/sysroot") accesses=$build/accesses ;;
        *) echo "usage: $0 [armhf|armel|oabi]..." >&2; exit 2 ;;
    esac
    echo "== $build: $arch, run under qemu-arm -cpu $cpu"
    # The test programs also run while building, to list their tests.
    export QEMU_CPU=$cpu
    "${sysroot[@]}"
    if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                 --toolchain "cmake/$toolchain.cmake" "${options[@]}" \
                 -DSTOPWATCH_CROSS_PREFIX="$prefix" -DCMAKE_SYSROOT="$root/$build/sysroot" &&
           cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
        cat "$log"
        exit 1
    fi
    # For the old ABI, each test's qemu-arm loads the counter (QEMU_PLUGIN),
    # which reports into $accesses, one file a process.
    counter=()
    if [[ -n "$accesses" ]]; then
        tools/lib/qemu-plugin.sh "$build/unaligned.so" tools/oabi/unaligned_accesses.c
        rm -rf "$accesses"
        mkdir -p "$accesses"
        counter=(QEMU_PLUGIN="$root/$build/unaligned.so,out=$root/$accesses")
    fi
    env ${counter[@]+"${counter[@]}"} \
        ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --no-tests=error -LE '^(native|e2e)$' || status=1
    [[ -z "$accesses" ]] || tools/oabi/check-aligned.sh "$accesses"/* || status=1
done
exit "$status"
