#!/usr/bin/env bash
# Makes DIR the old-ABI root file system up to LAYER, each layer built once
# into the machine's cache (layer.sh) and on top of the one before: musl,
# libgcc, libstdcxx, libs (what the program links: package.sh) and gtest
# (what its unit tests link too: test-arm.sh). DIR becomes a link to the
# topmost layer.
# Usage: sysroot.sh libs|gtest DIR
set -euo pipefail

[[ $# -eq 2 && "$1" =~ ^(libs|gtest)$ ]] || { echo "usage: $0 libs|gtest DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
top=$1

links=$(mktemp -d)
trap 'rm -rf "$links"' EXIT
"$here/musl.sh" "$links/musl"
lower=$links/musl
for layer in libgcc libstdcxx libs gtest; do
    if [[ $layer == "$top" ]]; then
        "$here/$layer.sh" "$lower" "$2"
        break
    fi
    "$here/$layer.sh" "$lower" "$links/$layer"
    lower=$links/$layer
done
