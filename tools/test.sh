#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: natively in build/,
# then cross-built for the handheld's 32-bit ARM under qemu-arm in build-arm/
# (tools/test-arm.sh). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Google Benchmark as well, so that the benchmarks keep building; they are not run here.
tools/deps.sh libbenchmark-dev

# Quiet when all is well; the whole log when something does not build.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# BUILD_TESTING explicitly: tools/run.sh configures the same build directory
# without the tests, and the cache would otherwise keep that.
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON &&
       cmake --build build -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
ctest --test-dir build -j "$(nproc)" --output-on-failure --no-tests=error

echo "Cross-built for 32-bit ARM, run under qemu-arm:"
tools/test-arm.sh
