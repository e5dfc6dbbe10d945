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
#   bare root    tools/run.sh run first, in a fresh clone on a bare Debian root
#                (tools/bare.sh), installing and building there (CTest label "bare")
#   dist/        the handheld packages, static armel, armhf and old-ABI programs
#                (tools/package.sh, build-package/), checked (tools/check-package.sh, itself
#                tested on broken copies: tests/package), their relink kits used from a
#                fresh folder (the old-ABI one building SDL from Debian's source too), then the armel one on an emulated ARM device with Debian's
#                kernel, and the armhf and old-ABI ones on the same device with an old-ABI
#                kernel of ours (tools/test-device.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
    cat <<'USAGE'
usage: tools/test.sh [-h | --help]

Installs what is missing, builds, and runs every test; exits non-zero on any
failure. The program and its tests in build/ (the program also under
valgrind's memcheck), again with AddressSanitizer and UndefinedBehaviorSanitizer
and short fuzzing runs in build-asan/, tools/run.sh run first in a fresh
clone on a bare Debian root (tools/bare.sh), cross-built for 32-bit ARM and run under
qemu-arm (build-arm/, build-armel/, build-oabi/), the three handheld packages
in dist/ checked and relinked from their kits, and the packages run on an
emulated console-shaped ARM device. The first run on a machine also builds
libraries from Debian's sources into /var/cache/stopwatch (about 30 minutes
on two cores in all); with those built, a run takes about 20 minutes.
USAGE
}
source tools/lib/args.sh "$@"

# Everything any of the tests uses, before any runs: a test never installs a
# package (two at once under ctest -j would break apt), and tests that run
# other commands (tools/run.sh, tools/check-package.sh, tools/bare.sh) then
# find those commands' packages there. Google Benchmark too, so that the
# benchmarks keep building (they are not run here).
source tools/lib/packages.sh
tools/lib/deps.sh "${testPackages[@]}"

# BUILD_TESTING explicitly, so that a build/ configured without the tests
# gets them (tools/run.sh configures it the same way); STOPWATCH_BENCH too, as
# a build/ first configured before Google Benchmark was installed keeps the
# benchmarks off in its cache.
tools/lib/build.sh build -DBUILD_TESTING=ON -DSTOPWATCH_MEMCHECK=ON -DSTOPWATCH_BENCH=ON
tools/lib/fuzz-libs.sh build-asan/fuzz-libs
tools/lib/build.sh build-asan -DBUILD_TESTING=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSTOPWATCH_SANITIZE=ON -DSTOPWATCH_FUZZ=ON

status=0
for dir in build build-asan; do
    echo "== $dir"
    # The device tests run last, on the handheld package made below.
    ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error -LE '^(device|bare)$' || status=1
done
echo "== tools/run.sh run first on a bare Debian root"
ctest --test-dir build --output-on-failure --no-tests=error -L '^bare$' || status=1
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
