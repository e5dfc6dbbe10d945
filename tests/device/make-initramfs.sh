#!/usr/bin/env bash
# Packs the emulated device's initramfs from a 32-bit ARM cross build: busybox,
# /init, the display and input modules with those they need, the agent, the
# program with its glyph strip, the test's own guest programs, and every
# shared library these load, from the build's sysroot. Writes OUT/initramfs.cpio
# and OUT/kernel, and leaves them alone when what would go in is unchanged
# (compared by content, so a rebuild that changes nothing repacks nothing).
# Usage: make-initramfs.sh OUT ARM-BUILD GUEST-PACKAGES SOURCE-DIR
#   ARM-BUILD       the cross build (its CMakeCache.txt names the sysroot)
#   GUEST-PACKAGES  the kernel and busybox, as guest-packages.sh unpacks them
set -euo pipefail

[[ $# -eq 4 ]] || { echo "usage: $0 OUT ARM-BUILD GUEST-PACKAGES SOURCE-DIR" >&2; exit 2; }
out=$(realpath -m "$1")
build=$(realpath "$2")
guest=$(realpath "$3")
source_dir=$(realpath "$4")
here=$(dirname "$(realpath "$0")")

sysroot=$(sed -n 's/^CMAKE_SYSROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
prefix=$(sed -n 's/^STOPWATCH_CROSS_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(cat "$guest/kernel-version")
[[ -d "$sysroot" ]] || { echo "make-initramfs: no sysroot in $build" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,stopwatch/data,opt/device}
install -m 755 "$here/init" "$stage/init"
cp "$guest/bin/busybox" "$stage/bin/"
cp "$source_dir/data/numbers.png" "$stage/stopwatch/data/"
cp "$build/stopwatch" "$stage/stopwatch/"
cp "$build/tests/device/guest_agent" "$stage/bin/"
cp "$build/tests/device/bare_sdl" "$build/tests/device/libframe_times.so" \
   "$build/tests/e2e/menu_standin" "$stage/opt/device/"

# The modules in the order they load, from the build machine's modprobe over
# the unpacked kernel (guest-packages.sh ran depmod there).
for module in bochs uinput joydev; do
    modprobe -d "$guest" -S "$version" --show-depends "$module"
done | sed -n "s|^insmod $guest/lib/modules/||p" | sed 's/ *$//' | awk '!seen[$0]++' >"$stage/modules.order"
while read -r module; do
    mkdir -p "$stage/lib/modules/$(dirname "$module")"
    cp "$guest/lib/modules/$module" "$stage/lib/modules/$module"
done <"$stage/modules.order"

# Shared libraries: everything the ELF files ask for, transitively, copied to
# where they lie in the sysroot, plus the dynamic loader.
libdirs=(lib/arm-linux-gnueabihf usr/lib/arm-linux-gnueabihf lib usr/lib)
dynamic() { "${prefix}readelf" -d "$1" 2>/dev/null | sed -n "s/.*($2).*\\[\\(.*\\)\\]/\\1/p"; }
queue=("$stage/stopwatch/stopwatch" "$stage/bin/guest_agent" "$stage"/opt/device/*)
declare -A seen=()
while [[ ${#queue[@]} -gt 0 ]]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    # A library's own run path (libpulse has one) comes first.
    runpath=$(dynamic "$file" 'R[UN]*PATH' | tr ':' ' ' | sed 's|/||')
    for lib in $(dynamic "$file" NEEDED); do
        [[ -n "${seen[$lib]:-}" ]] && continue
        seen[$lib]=1
        found=
        for dir in $runpath "${libdirs[@]}"; do
            if [[ -e "$sysroot/$dir/$lib" ]]; then
                mkdir -p "$stage/$dir"
                cp -L "$sysroot/$dir/$lib" "$stage/$dir/$lib"
                queue+=("$stage/$dir/$lib")
                found=1
                break
            fi
        done
        [[ -n "$found" ]] || { echo "make-initramfs: $lib not in $sysroot" >&2; exit 1; }
    done
done
interpreter=$("${prefix}readelf" -l "$stage/stopwatch/stopwatch" | sed -n 's/.*interpreter: \(.*\)\]/\1/p')
mkdir -p "$stage$(dirname "$interpreter")"
cp -L "$sysroot$interpreter" "$stage$interpreter"

digest=$( (cd "$stage" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum --
           find . -type l -printf '%p -> %l\n' | LC_ALL=C sort) | sha256sum | cut -d' ' -f1)
digest="$digest $(sha256sum <"$guest/boot/vmlinuz-$version" | cut -d' ' -f1)"
if [[ -f "$out/initramfs.cpio" && -f "$out/kernel" && "$(cat "$out/initramfs.sha256" 2>/dev/null)" == "$digest" ]]; then
    exit 0
fi
mkdir -p "$out"
(cd "$stage" && find . | LC_ALL=C sort | cpio --quiet -o -H newc --owner=0:0) >"$out/initramfs.cpio.new"
mv "$out/initramfs.cpio.new" "$out/initramfs.cpio"
cp "$guest/boot/vmlinuz-$version" "$out/kernel"
echo "$digest" >"$out/initramfs.sha256"
echo "make-initramfs: packed $(du -h "$out/initramfs.cpio" | cut -f1) into $out/initramfs.cpio"
