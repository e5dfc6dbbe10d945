#!/usr/bin/env bash
# Makes DIR hold the emulated handheld's own kernel: DIR/zImage and
# DIR/vexpress-v2p-ca9.dtb for qemu-system-arm's vexpress-a9, DIR/config (its
# .config), DIR/kernel-version and DIR/sources.txt (the Debian package it was
# built from). It runs old-ABI programs beside EABI ones (CONFIG_OABI_COMPAT)
# and has no kernel helper page (CONFIG_KUSER_HELPERS off), as Debian's ARM
# kernels do not. Built from Debian's kernel source (the linux-source-6.1
# package, unpacked on a private apt state, never installed) with
# vexpress_defconfig and our kernel.config merged over it, cross-compiled with
# Debian's arm-linux-gnueabi- compiler. Fails if the built .config does not
# hold every line of kernel.config. Built once into the cache like the
# old-ABI layers (layer.sh), with no layer below it; prints the build's wall
# and CPU time when it builds.
# Usage: kernel.sh DIR
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
"$here/../lib/deps.sh" flex bison bc g++-arm-linux-gnueabi
source "$here/layer.sh"

fragment=$here/kernel.config
# The version built while the archive serves it; the newest 6.1 otherwise.
package=linux-source-6.1
version=6.1.176-1
jobs=2

build() {
    local state=$OABI_WORK/apt aptArch=amd64
    source "$oabiLib/arm-apt.sh"
    (
        cd "$state/cache/archives"
        if ! "${apt[@]}" download "$package=$version" 2>/dev/null; then
            echo "kernel: $package $version cannot be fetched; building the newest" >&2
            "${apt[@]}" download "$package"
        fi
    )
    local deb
    deb=$(echo "$state"/cache/archives/"$package"_*.deb)
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/src/$package.tar.xz" | tar -xJ
    local kmake=(make -s -C "$OABI_WORK/$package" O="$OABI_WORK/build" ARCH=arm
                 CROSS_COMPILE="$oabiCross")
    local config=$OABI_WORK/build/.config

    "${kmake[@]}" vexpress_defconfig >/dev/null
    (cd "$package" && ARCH=arm scripts/kconfig/merge_config.sh -m -O "$OABI_WORK/build" \
                          "$config" "$fragment" >/dev/null)
    "${kmake[@]}" olddefconfig >/dev/null
    # Every line of kernel.config must hold in the result; an option left
    # unset may also be missing when what it depends on is off.
    local wrong=() line
    while IFS= read -r line; do
        if [[ "$line" =~ ^CONFIG_ ]]; then
            grep -qxF -- "$line" "$config" || wrong+=("$line")
        elif [[ "$line" =~ ^#\ (CONFIG_[A-Z0-9_]+)\ is\ not\ set$ ]]; then
            ! grep -q "^${BASH_REMATCH[1]}=" "$config" || wrong+=("$line")
        fi
    done <"$fragment"
    if [[ ${#wrong[@]} -gt 0 ]]; then
        echo "kernel: the configuration does not hold:" >&2
        printf '  %s\n' "${wrong[@]}" >&2
        return 1
    fi

    local TIMEFORMAT="kernel: built in %0R s of wall time, %0U s user and %0S s system CPU time (-j$jobs)"
    time "${kmake[@]}" -j"$jobs" zImage vexpress-v2p-ca9.dtb

    cp build/arch/arm/boot/zImage build/arch/arm/boot/dts/vexpress-v2p-ca9.dtb "$OABI_ROOT/"
    cp "$config" "$OABI_ROOT/config"
    "${kmake[@]}" kernelrelease >"$OABI_ROOT/kernel-version"
    echo "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version) (Debian binary package)" \
        >"$OABI_ROOT/sources.txt"
    echo "kernel: zImage $(stat -c %s "$OABI_ROOT/zImage") bytes, $(cat "$OABI_ROOT/kernel-version")"
}

oabiLayer kernel "$1" "" build "$fragment" "$oabiLib/arm-apt.sh" "$package=$version"
