#!/usr/bin/env bash
# Makes DIR a root file system for 32-bit ARM (Debian armhf, or armel when
# named) holding what the cross build links against and what its programs
# load under qemu-arm: SDL 1.2 and SDL_image 1.2 with everything they load,
# terminfo's library, libstdc++, and GoogleTest. Quiet, and quick when DIR is
# already complete.
# Usage: arm-sysroot.sh DIR [armhf|armel]
#
# The packages are unpacked, never installed: Debian's libsdl1.2-dev cannot be
# installed for two architectures at once, so installing the ARM one would
# remove the machine's own. apt runs on a private state next to DIR
# (arm-apt.sh).
set -euo pipefail

[[ $# -eq 1 || ( $# -eq 2 && "$2" =~ ^arm(hf|el)$ ) ]] ||
    { echo "usage: $0 DIR [armhf|armel]" >&2; exit 2; }
root=$(realpath -m "$1")
aptArch=${2:-armhf}
state="$root.apt"

# Unpacked with everything they depend on: what the programs load at run time.
runtime=(libsdl1.2debian libsdl-image1.2 libtinfo6 libstdc++6)
# Unpacked alone: headers, pkg-config files, link-time symlinks and GoogleTest's
# static libraries. Their own dependencies are -dev packages the build never
# reads, but for XCB's, whose pkg-config file names them.
development=(libsdl1.2-dev libsdl-image1.2-dev libpng-dev zlib1g-dev libncurses-dev libgtest-dev
    libxcb1-dev libxau-dev libxdmcp-dev x11proto-dev)

stamp="$root/.packages"
wanted="$aptArch: ${runtime[*]} ${development[*]}"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
    exit 0
fi
echo "arm-sysroot: unpacking Debian $aptArch packages into $root"
rm -rf "$root" "$state"
mkdir -p "$root"
source "$(dirname "$0")/arm-apt.sh"
"${apt[@]}" install --download-only --no-install-recommends -y "${runtime[@]}" >/dev/null
(cd "$state/cache/archives" && "${apt[@]}" download "${development[@]}")

for deb in "$state"/cache/archives/*.deb; do
    dpkg-deb --extract "$deb" "$root"
done
rm -rf "$state"
echo "$wanted" >"$stamp"
