#!/usr/bin/env bash
# Makes DIR hold the emulated handheld's own kernel: DIR/zImage and
# DIR/vexpress-v2p-ca9.dtb for qemu-system-arm's vexpress-a9, DIR/config (its
# .config), DIR/kernel-version and DIR/source (the Debian package it was built
# from). It runs old-ABI programs beside EABI ones (CONFIG_OABI_COMPAT) and has
# no kernel helper page (CONFIG_KUSER_HELPERS off), as Debian's ARM kernels do
# not. Built from Debian's kernel source (the linux-source-6.1 package, unpacked
# on a private apt state, never installed) with vexpress_defconfig and our
# kernel.config merged over it, cross-compiled with Debian's arm-linux-gnueabi-
# compiler. Fails if the built .config is not what kernel.config asks.
# Quiet, and quick when the same kernel was already built on this machine:
# built once into a cache ($STOPWATCH_CACHE, by default /var/cache/stopwatch,
# or ~/.cache/stopwatch for a user who cannot write there) under a lock, and
# DIR becomes a link to it. Prints the build's wall and CPU time when it builds.
# Usage: kernel.sh DIR
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 DIR" >&2; exit 2; }
link=$(realpath -m -s "$1")
here=$(cd "$(dirname "$0")" && pwd)
fragment=$here/kernel.config
cross=arm-linux-gnueabi-
# The version built while the archive serves it; the newest 6.1 otherwise.
package=linux-source-6.1
version=6.1.176-1
jobs=2

"$here/../deps.sh" flex bison bc g++-arm-linux-gnueabi >/dev/null

wanted="$(cat "$0" "$fragment" "$here/../arm-apt.sh" | sha256sum | cut -c1-16)"
wanted+=" $package=$version $("${cross}gcc" -dumpfullversion)"
cache=${STOPWATCH_CACHE:-/var/cache/stopwatch}
mkdir -p "$cache" 2>/dev/null && [[ -w "$cache" ]] || cache=${XDG_CACHE_HOME:-$HOME/.cache}/stopwatch
mkdir -p "$cache"
prefix="$cache/oabi-kernel-$(echo "$wanted" | sha256sum | cut -c1-16)"
stamp="$prefix/.built"
useBuild() {
    [[ -L "$link" || ! -e "$link" ]] || rm -rf "$link"
    mkdir -p "$(dirname "$link")"
    ln -sfn "$prefix" "$link"
}
built() { [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; }
if built; then
    useBuild
    exit 0
fi
# One build at a time; whoever waited finds it done.
exec 9>"$prefix.lock"
flock 9
if built; then
    useBuild
    exit 0
fi

echo "kernel: building an old-ABI kernel for the emulated device into $prefix"
work="$prefix.work"
rm -rf "$prefix" "$work"
mkdir -p "$work" "$prefix"
trap 'rm -rf "$work"' EXIT

state="$work/apt"
aptArch=amd64
source "$here/../arm-apt.sh"
(
    cd "$state/cache/archives"
    if ! "${apt[@]}" download "$package=$version" 2>/dev/null; then
        echo "kernel: $package $version cannot be fetched; building the newest" >&2
        "${apt[@]}" download "$package"
    fi
)
deb=$(echo "$state"/cache/archives/"$package"_*.deb)
dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/src/$package.tar.xz" | tar -xJ -C "$work"
source=$work/$package
build=$work/build
kmake=(make -s -C "$source" O="$build" ARCH=arm CROSS_COMPILE="$cross")

"${kmake[@]}" vexpress_defconfig >/dev/null
(cd "$source" && ARCH=arm scripts/kconfig/merge_config.sh -m -O "$build" "$build/.config" "$fragment" >/dev/null)
"${kmake[@]}" olddefconfig >/dev/null
# Every line of kernel.config must hold in the result; an option left unset
# may also be missing when what it depends on is off.
wrong=()
while IFS= read -r line; do
    if [[ "$line" =~ ^CONFIG_ ]]; then
        grep -qxF -- "$line" "$build/.config" || wrong+=("$line")
    elif [[ "$line" =~ ^#\ (CONFIG_[A-Z0-9_]+)\ is\ not\ set$ ]]; then
        ! grep -q "^${BASH_REMATCH[1]}=" "$build/.config" || wrong+=("$line")
    fi
done <"$fragment"
if [[ ${#wrong[@]} -gt 0 ]]; then
    echo "kernel: the configuration does not hold:" >&2
    printf '  %s\n' "${wrong[@]}" >&2
    exit 1
fi

TIMEFORMAT="kernel: built in %0R s of wall time, %0U s user and %0S s system CPU time (-j$jobs)"
time "${kmake[@]}" -j"$jobs" zImage vexpress-v2p-ca9.dtb

cp "$build/arch/arm/boot/zImage" "$build/arch/arm/boot/dts/vexpress-v2p-ca9.dtb" "$prefix/"
cp "$build/.config" "$prefix/config"
"${kmake[@]}" kernelrelease >"$prefix/kernel-version"
dpkg-deb -f "$deb" Package Version | tr '\n' ' ' | sed 's/ $/\n/' >"$prefix/source"
echo "$wanted" >"$stamp"
useBuild
echo "kernel: zImage $(stat -c %s "$prefix/zImage") bytes, $(cat "$prefix/kernel-version")"
