#!/usr/bin/env bash
# Regenerates docs/screenshot.png, the README's picture, from the real program:
# started on a private X server with the virtual pad, split at about 3.47 s,
# captured. Installs what is missing and builds first, like test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source tools/lib/packages.sh
tools/lib/deps.sh "${runPackages[@]}"

tools/lib/build.sh build -DBUILD_TESTING=ON --target e2e_screenshot
mkdir -p docs
build/tests/e2e/e2e_screenshot docs/screenshot.png
