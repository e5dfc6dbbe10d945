#!/usr/bin/env bash
# Makes DIR the old-ABI root file system LOWER (libstdcxx.sh) with the
# program's libraries added: static zlib, libpng and SDL 1.2 built as for the
# other handheld packages (handheld-libs.sh), and SDL_image's PNG entry
# points from our own loader, with their headers and pkg-config files.
# Usage: libs.sh LOWER DIR
#
# SDL differs from the other packages' in two ways. It is built without
# threads, which Linux 2.4 runs as processes of their own and which the
# program does not need: SDL then takes its ticks from gettimeofday and its
# delays from nanosleep. And its Linux joystick driver is replaced by ours
# for the console's GPIO buttons (sdl/), before SDL's configure lists the
# driver folder's sources.
#
# SDL_image's library is img_png.c over libpng, the only part the program
# calls, with SDL_image's header from the machine's libsdl-image1.2-dev (its
# source package cannot be fetched). The kernel's user-space headers, which
# SDL's framebuffer, joystick and sound drivers read, come from the cross
# compiler's linux-libc-dev-armel-cross: the ioctls SDL uses are older than
# Linux 2.4 and kept unchanged since.
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 LOWER DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
"$here/../deps.sh" libsdl-image1.2-dev linux-libc-dev-armel-cross
source "$here/layer.sh"
source "$here/cross.sh"
source "$here/../handheld-libs.sh"

host=arm-linux-gnueabi
imageHeader=/usr/include/SDL/SDL_image.h
kernelHeaders=linux-libc-dev-armel-cross

# The line of sources.txt for what comes from a binary package: its source
# package and version, then WHAT, the binary package and version, and AFTER
# (which starts with its own space or mark).
sourceOf() { # BINARY-PACKAGE WHAT AFTER
    dpkg-query -W -f='${source:Package} ${source:Version} ${Version}\n' "$1" | {
        local source version binary
        read -r source version binary
        echo "$source $version (Debian source package; $2 $1 $binary$3)" >>"$OABI_ROOT/sources.txt"
    }
}

build() {
    local state=$OABI_WORK/source-apt
    source "$oabiTools/debian-sources.sh"
    handheldFetch "$OABI_ROOT"

    cp -r /usr/arm-linux-gnueabi/include/{linux,asm,asm-generic} "$OABI_ROOT/usr/include/"
    sourceOf "$kernelHeaders" "Linux's user-space headers, as its binary package" " has them"

    # The one place where the console's joystick driver goes into SDL.
    cp "$here"/sdl/* libsdl1.2-*/src/joystick/linux/

    oabiCompilers "$OABI_ROOT"
    export CFLAGS=-O2 CPPFLAGS="-I$OABI_ROOT/usr/include" LDFLAGS="-L$OABI_ROOT/usr/lib"
    export PKG_CONFIG_SYSROOT_DIR="$OABI_ROOT" PKG_CONFIG_LIBDIR="$OABI_ROOT/usr/lib/pkgconfig"
    # SDL, which needs neither of the others, builds alongside them.
    handheldSdl "$OABI_WORK/sdl.log" "$OABI_ROOT" "$host" --disable-threads &
    local sdlBuild=$!
    handheldZlibPng "$OABI_WORK/png.log" "$OABI_ROOT" "$host"
    wait "$sdlBuild"

    cp "$imageHeader" "$OABI_ROOT/usr/include/SDL/"
    $CC -O2 -Wall -Wextra -Werror -I"$OABI_ROOT/usr/include/SDL" -c "$here/img_png.c" -o img_png.o
    $AR rcs "$OABI_ROOT/usr/lib/libSDL_image.a" img_png.o
    handheldImagePc "$OABI_ROOT" "$(dpkg-query -W -f='${Version}' libsdl-image1.2-dev | sed 's/-.*//')" \
        "PNG only (the program's own loader)"
    sourceOf libsdl-image1.2-dev "its header SDL_image.h alone, from its binary package" \
        ": the PNG loader is the program's own"

    handheldLicences "$OABI_ROOT"
}

oabiLayer libs "$2" "$1" build "$here/cross.sh" "$here/../handheld-libs.sh" \
    "$here/../debian-sources.sh" "$here/img_png.c" "$here"/sdl/* "$imageHeader" \
    "$(handheldVersions)" "$kernelHeaders=$(dpkg-query -W -f='${Version}' "$kernelHeaders")"
