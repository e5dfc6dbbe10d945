#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only those missing, quietly. Sourced by run.sh and test.sh.
# Usage: deps.sh PACKAGE...   (adds to the base set below)
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl1.2-dev libsdl-image1.2-dev libpng-dev libncurses-dev googletest libgtest-dev "$@")

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
"${sudo[@]}" apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends "${missing[@]}" >/dev/null
