#!/usr/bin/env bash
# Makes DIR the lowest layer of the old-ABI root file system (see layer.sh):
# musl's static C library, its start files and headers under usr/, built
# from Debian's source package with our change for Linux 2.4's old ARM ABI
# (musl-oabi.patch), for ARMv4T in ARM mode without floating-point hardware.
# Its licence goes to licences/, the source package's version to sources.txt.
# Usage: musl.sh DIR
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/layer.sh"

# The patch is written against this release. The compiler makes
# position-independent code unless told not to, and musl would then build its
# static library of it: slower, and of no use in a static program.
version=1.2.3-1

build() {
    local log=$OABI_WORK/musl.log
    oabiFetch musl "$version" 2>>"$log"
    cacheStep "$log" musl-1.2.3 patch -p1 -i "$here/musl-oabi.patch"
    cacheStep "$log" musl-1.2.3 ./configure --prefix=/usr --disable-shared --disable-wrapper \
        CC="${oabiCross}gcc" CROSS_COMPILE="$oabiCross" \
        CFLAGS="-march=armv4t -marm -mfloat-abi=soft -fno-pie"
    cacheStep "$log" musl-1.2.3 make -j2
    cacheStep "$log" musl-1.2.3 make install DESTDIR="$OABI_ROOT"
    mkdir -p "$OABI_ROOT/licences"
    cp musl-1.2.3/COPYRIGHT "$OABI_ROOT/licences/musl.txt"
    echo "musl $(sed -n 's/^Version: //p' musl_*.dsc) (Debian source package," \
         "with tools/oabi/musl-oabi.patch)" >>"$OABI_ROOT/sources.txt"
}

oabiLayer musl "$1" "" build "$here/musl-oabi.patch" "musl=$version"
