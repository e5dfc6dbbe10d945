#!/usr/bin/env bash
# Makes what the emulated device boots: OUT/kernel, OUT/board.dtb (the board's
# device tree with console-panel.dtsi appended) and OUT/initramfs.cpio, which
# holds busybox, /init, the input modules with those they need, the agent and
# the test's other programs in /opt/device, and the handheld package unzipped
# under /mnt/sd as an owner copies it to the card. Every program in it must be
# static: the device has no shared library, as the handheld has none of ours.
# Leaves OUT alone when what would go in is unchanged (compared by content, so
# a rebuild that changes nothing repacks nothing).
# Usage: make-initramfs.sh OUT GUEST-BUILD PACKAGE GUEST-PACKAGES [KERNEL]
#   GUEST-BUILD     the static cross build of the guest's programs
#   PACKAGE         the handheld package (dist/stopwatch-armel.zip, or -oabi)
#   GUEST-PACKAGES  the kernel and busybox, as guest-packages.sh unpacks them
#   KERNEL          the old-ABI kernel (tools/oabi/kernel.sh) in place of
#                   Debian's: its own device tree, and no module to load
set -euo pipefail

[[ $# -eq 4 || $# -eq 5 ]] ||
    { echo "usage: $0 OUT GUEST-BUILD PACKAGE GUEST-PACKAGES [KERNEL]" >&2; exit 2; }
out=$(realpath -m "$1")
build=$(realpath "$2")
package=$(realpath "$3")
guest=$(realpath "$4")
here=$(dirname "$(realpath "$0")")

prefix=$(sed -n 's/^STOPWATCH_CROSS_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(cat "$guest/kernel-version")
kernel=$guest/boot/vmlinuz-$version
tree=$guest/usr/lib/linux-image-$version/vexpress-v2p-ca9.dtb
modules=(uinput joydev)
if [[ $# -eq 5 ]]; then
    kernel=$(realpath "$5")/zImage
    tree=$(realpath "$5")/vexpress-v2p-ca9.dtb
    modules=()
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/root
mkdir -p "$stage"/{bin,opt/device,mnt/sd}
install -m 755 "$here/init" "$stage/init"
cp "$guest/bin/busybox" "$stage/bin/"
# Stripped, as the package's program is: a smaller initramfs boots sooner.
"${prefix}strip" -o "$stage/bin/guest_agent" "$build/tests/device/guest_agent"
for program in tests/device/bare_sdl tests/device/stopwatch_timed tests/e2e/menu_standin \
               tests/device/old_abi_write tests/device/helper_page_load; do
    "${prefix}strip" -o "$stage/opt/device/$(basename "$program")" "$build/$program"
done
unzip -q "$package" -d "$stage/mnt/sd"

# The modules in the order they load, from the build machine's modprobe over
# the unpacked kernel (guest-packages.sh ran depmod there).
for module in "${modules[@]}"; do
    modprobe -d "$guest" -S "$version" --show-depends "$module"
done | sed -n "s|^insmod $guest/lib/modules/||p" | sed 's/ *$//' | awk '!seen[$0]++' >"$stage/modules.order"
while read -r module; do
    mkdir -p "$stage/lib/modules/$(dirname "$module")"
    cp "$guest/lib/modules/$module" "$stage/lib/modules/$module"
done <"$stage/modules.order"

# No program may ask for a dynamic loader or a shared library.
while IFS= read -r -d '' file; do
    [[ "$(head -c 4 "$file")" == $'\x7fELF' ]] || continue
    if "${prefix}readelf" -l "$file" | grep -q 'INTERP' ||
       "${prefix}readelf" -d "$file" | grep -q '(NEEDED)'; then
        echo "make-initramfs: ${file#"$stage"} is not static" >&2
        exit 1
    fi
done < <(find "$stage" -type f -print0)

dtc -q -I dtb -O dts "$tree" >"$work/board.dts"
cat "$here/console-panel.dtsi" >>"$work/board.dts"
dtc -q -I dts -O dtb -o "$work/board.dtb" "$work/board.dts"

digest=$( (cd "$stage" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum --
           find . -type l -printf '%p -> %l\n' | LC_ALL=C sort) | sha256sum | cut -d' ' -f1)
digest="$digest $(cat "$kernel" "$work/board.dtb" | sha256sum | cut -d' ' -f1)"
if [[ -f "$out/initramfs.cpio" && -f "$out/kernel" && -f "$out/board.dtb" &&
      "$(cat "$out/initramfs.sha256" 2>/dev/null)" == "$digest" ]]; then
    exit 0
fi
mkdir -p "$out"
(cd "$stage" && find . | LC_ALL=C sort | cpio --quiet -o -H newc --owner=0:0) >"$out/initramfs.cpio.new"
mv "$out/initramfs.cpio.new" "$out/initramfs.cpio"
cp "$kernel" "$out/kernel"
cp "$work/board.dtb" "$out/board.dtb"
echo "$digest" >"$out/initramfs.sha256"
echo "make-initramfs: packed $(du -h "$out/initramfs.cpio" | cut -f1) into $out/initramfs.cpio"
