#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Xvfb and xwd for the end-to-end tests (tests/e2e).
tools/deps.sh xvfb x11-apps

# Quiet when all is well; the whole log when something does not build.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON && cmake --build build -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
ctest --test-dir build -j "$(nproc)" --output-on-failure --no-tests=error
