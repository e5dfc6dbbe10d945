#!/usr/bin/env bash
# Makes DIR hold what the emulated ARM device boots besides the program: Debian
# armhf's kernel (linux-image-*-armmp, with its modules and a modules.dep made
# by the build machine's depmod) and busybox-static. Unpacked, never installed,
# on a private apt state (tools/lib/arm-apt.sh). Quiet, and quick when DIR is
# already complete. Prints nothing; DIR/kernel-version names the kernel.
# Usage: guest-packages.sh DIR
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 DIR" >&2; exit 2; }
root=$(realpath -m "$1")
state="$root.apt"
[[ -f "$root/kernel-version" ]] && exit 0

echo "guest-packages: unpacking Debian armhf's kernel and busybox into $root"
rm -rf "$root" "$state"
mkdir -p "$root"
source "$(dirname "$0")/../../tools/lib/arm-apt.sh"
# The meta-package names the current kernel; its own dependencies (initramfs
# tools, firmware) are for an installed system and are not needed here.
kernel=$("${apt[@]/#apt-get/apt-cache}" depends linux-image-armmp |
         sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-armmp\)$/\1/p' | head -n 1)
[[ -n "$kernel" ]] || { echo "guest-packages: no armhf kernel package found" >&2; exit 1; }
(cd "$state/cache/archives" && "${apt[@]}" download "$kernel" busybox-static)
for deb in "$state"/cache/archives/*.deb; do
    dpkg-deb --extract "$deb" "$root"
done
rm -rf "$state"
version=${kernel#linux-image-}
depmod -b "$root" "$version"
echo "$version" >"$root/kernel-version"
