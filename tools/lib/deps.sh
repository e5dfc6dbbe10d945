#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only those missing, quietly. Run by the commands in tools/ and bench/ (and
# the library builders), each naming what it needs beyond the base set;
# never by a test, as tools/test.sh installs everything its tests use first.
# Usage: deps.sh PACKAGE...   (adds to the base set below)
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl1.2-dev libsdl-image1.2-dev libpng-dev libncurses-dev libxcb1-dev
    googletest libgtest-dev "$@")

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
# apt-get waits for dpkg's lock (DPkg::Lock::Timeout) but fails at once, with
# status 100, while another apt-get update holds the package lists' lock:
# that is waited for as long, and any other failure reported as it comes.
started=$SECONDS said=
until errors=$("${sudo[@]}" env LC_ALL=C apt-get update -qq -o DPkg::Lock::Timeout=600 2>&1); do
    if [[ "$errors" != *"Could not get lock"*"/lists/lock"* ]] || ((SECONDS - started >= 600)); then
        echo "$errors" >&2
        exit 1
    fi
    [[ -n "$said" ]] || echo "deps: waiting for another apt-get that holds the package lists' lock"
    said=1
    sleep 1
done
[[ -z "$errors" ]] || echo "$errors" >&2
"${sudo[@]}" apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends "${missing[@]}" >/dev/null
