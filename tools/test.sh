#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: natively in build/,
# then cross-built for the handheld's 32-bit ARM under qemu-arm in build-arm/
# (tools/test-arm.sh). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/deps.sh

# Quiet when all is well; the whole log when something does not build.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
ctest --test-dir build -j "$(nproc)" --output-on-failure

echo "Cross-built for 32-bit ARM, run under qemu-arm:"
tools/test-arm.sh
