#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
#   build/       the program as it ships, its tests, and the program under valgrind's memcheck
#   build-asan/  the same program and tests built by clang with AddressSanitizer and
#                UndefinedBehaviorSanitizer, which stop at the first report, plus short
#                runs of the fuzz targets, linked against zlib, libpng and SDL built
#                the same way (once a machine; build-asan/fuzz-libs links to them)
#   build-arm/   cross-built for 32-bit ARM: Debian's armhf in build-arm/, armel (the
#   build-armel/ handheld's kind of core) in build-armel/, and for the console's stock
#   build-oabi/  firmware (Linux 2.4, old ARM ABI, ARMv4T) in build-oabi/ over a root file
#                system of musl, GCC's runtime, libstdc++ and the libraries built from
#                source once a machine (tools/oabi/), run under qemu-arm (tools/test-arm.sh)
#   old ABI      the checks of a program for the stock firmware, shown to hold on a
#                program built over musl and to fail on glibc's (tools/oabi/check-oabi-selftest.sh)
#   dist/        the handheld packages, static armel, armhf and old-ABI programs
#                (tools/package.sh, build-package/), checked (tools/check-package.sh, itself
#                tested on broken copies: tests/package), their relink kits used from a
#                fresh folder (the old-ABI one building SDL from Debian's source too), then the armel one on an emulated ARM device with Debian's
#                kernel, and the armhf and old-ABI ones on the same device with an old-ABI
#                kernel of ours (tools/test-device.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Google Benchmark so that the benchmarks keep building (they are not run here);
# llvm brings the symbolizer that turns sanitizer reports into file:line; Xvfb
# and libX11 for the end-to-end tests (tests/e2e); tmux for the terminal tests
# (tests/terminal), installed here too so that tests running side by side do
# not each install it; dpkg-dev unpacks the libraries' sources for the fuzz
# targets.
tools/deps.sh libbenchmark-dev clang libclang-rt-dev llvm valgrind xvfb libx11-dev tmux dpkg-dev

# Quiet when all is well; the whole log when something does not build.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# BUILD_TESTING explicitly: tools/run.sh configures build/ without the tests,
# and the cache would otherwise keep that.
build() { # DIRECTORY CMAKE-OPTION...
    local dir=$1
    shift
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@" &&
           cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
        cat "$log"
        exit 1
    fi
}
build build -DSTOPWATCH_MEMCHECK=ON
tools/fuzz-libs.sh build-asan/fuzz-libs
build build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSTOPWATCH_SANITIZE=ON -DSTOPWATCH_FUZZ=ON

status=0
for dir in build build-asan; do
    echo "== $dir"
    # The device tests run last, on the handheld package made below.
    ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error -LE '^device$' || status=1
done
echo "== cross-built for 32-bit ARM, run under qemu-arm"
tools/test-arm.sh || status=1
echo "== the old-ABI C library for the console's stock firmware, and the checks a program for it must pass"
tools/oabi/check-oabi-selftest.sh || status=1
echo "== the handheld packages"
tests/package/cache_lock_test.sh || status=1
if tools/package.sh; then
    tools/check-package.sh || status=1
    echo "== the package check, on broken copies of the armel package"
    tests/package/check_package_test.sh || status=1
    echo "== the relink kits, from a fresh folder"
    for arch in armel armhf oabi; do
        tests/package/relink_test.sh "$arch" || status=1
    done
else
    status=1
fi
echo "== the packages on a console-shaped emulated device: its kernels' 16-bit framebuffer and joystick"
tools/test-device.sh || status=1
exit "$status"
