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
# How SDL was configured goes to sdl-configure.txt: configure's arguments and
# variables as shell words, as its config.status --version says them (SDL's
# autoconf is too old for --config), with this root named "$libs" and the
# compilers' folder "$bin", for the relink kit's build-sdl.sh (package.sh),
# which builds SDL again the same way.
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
"$here/../lib/deps.sh" libsdl-image1.2-dev linux-libc-dev-armel-cross
source "$here/layer.sh"
source "$here/cross.sh"
source "$here/../lib/handheld-libs.sh"
source "$here/../lib/cross-source.sh"

host=arm-linux-gnueabi
imageHeader=/usr/include/SDL/SDL_image.h
kernelHeaders=linux-libc-dev-armel-cross

build() {
    local state=$OABI_WORK/source-apt
    source "$oabiLib/debian-sources.sh"
    handheldFetch "$OABI_ROOT"

    cp -r /usr/arm-linux-gnueabi/include/{linux,asm,asm-generic} "$OABI_ROOT/usr/include/"
    crossSource linux "Linux's user-space headers" "$kernelHeaders" >>"$OABI_ROOT/sources.txt"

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
    (cd libsdl1.2-*/ && ./config.status --version) | sed -n 's/^  with options "\(.*\)"$/\1/p' |
        sed -e "s|$OABI_WORK/bin|'\"\$bin\"'|g" -e "s|$OABI_ROOT|'\"\$libs\"'|g" >"$OABI_ROOT/sdl-configure.txt"
    local configured
    configured=$(cat "$OABI_ROOT/sdl-configure.txt")
    if [[ "$configured" != *"--host=$host"* || "$configured" == *"$OABI_ROOT"* ]]; then
        echo "libs: SDL's configuration is not known, or names the build: $configured" >&2
        return 1
    fi

    cp "$imageHeader" "$OABI_ROOT/usr/include/SDL/"
    $CC -O2 -Wall -Wextra -Werror -I"$OABI_ROOT/usr/include/SDL" -c "$here/img_png.c" -o img_png.o
    $AR rcs "$OABI_ROOT/usr/lib/libSDL_image.a" img_png.o
    handheldImagePc "$OABI_ROOT" "$(dpkg-query -W -f='${Version}' libsdl-image1.2-dev | sed 's/-.*//')" \
        "PNG only (the program's own loader)"
    echo "sdl-image1.2 $(dpkg-query -W -f='${source:Version}' libsdl-image1.2-dev) (Debian source" \
         "package; its header SDL_image.h alone, from its binary package libsdl-image1.2-dev" \
         "$(dpkg-query -W -f='${Version}' libsdl-image1.2-dev): the PNG loader is the program's own)" \
         >>"$OABI_ROOT/sources.txt"

    handheldLicences "$OABI_ROOT"
}

oabiLayer libs "$2" "$1" build "$here/cross.sh" "$here/../lib/handheld-libs.sh" "$here/../lib/cross-source.sh" \
    "$here/../lib/debian-sources.sh" "$here/img_png.c" "$here"/sdl/* "$imageHeader" \
    "$(handheldVersions)" "$kernelHeaders=$(dpkg-query -W -f='${Version}' "$kernelHeaders")"
