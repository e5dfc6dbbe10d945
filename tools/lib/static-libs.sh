#!/usr/bin/env bash
# Makes DIR the root file system the handheld package is linked against
# (CMAKE_SYSROOT of the cross build): static zlib, libpng, SDL 1.2 and
# SDL_image 1.2 for ARCH (armel or armhf), with their headers and pkg-config
# files under usr/, their licences under licences/, and in sources.txt the
# Debian packages they come from. Called by package.sh. Quiet, and quick when
# the same versions were already built the same way on this machine: they are
# built once into the machine's cache (cache.sh), and DIR becomes a link
# to them.
# Usage: static-libs.sh armel|armhf DIR
#
# zlib, libpng and SDL are cross-compiled from Debian's source packages, each
# at the version the machine has installed (handheld-libs.sh).
#
# SDL_image's source package cannot be fetched from the archive this project
# reaches, so its static library comes from Debian's libsdl-image1.2-dev for
# ARCH, unpacked, not installed (arm-apt.sh). Its JPEG, TIFF and WebP loaders
# are replaced by the entry points SDL_image has when built without them
# (../package/img_unsupported.c): the program loads PNG files only, and linking
# Debian's static libjpeg, libtiff (with the compressors it needs) and libwebp
# instead would put decoders nothing calls into the program, and their
# licences into the package.
set -euo pipefail

[[ $# -eq 2 && "$1" =~ ^arm(el|hf)$ ]] || { echo "usage: $0 armel|armhf DIR" >&2; exit 2; }
arch=$1
here=$(cd "$(dirname "$0")" && pwd)
case $arch in
    armel) triplet=arm-linux-gnueabi ;;
    armhf) triplet=arm-linux-gnueabihf ;;
esac
cross=$triplet-

source "$here/handheld-libs.sh"
source "$here/cache.sh"

build() {
    local prefix=$CACHE_ENTRY work=$CACHE_WORK
    echo "static-libs: building static zlib, libpng, SDL and SDL_image for $arch into $prefix"
    mkdir -p "$work/src" "$prefix/licences"

    local state="$work/source-apt"
    source "$here/debian-sources.sh"
    cd "$work/src"
    handheldFetch "$prefix"

    state="$work/binary-apt"
    local aptArch=$arch
    source "$here/arm-apt.sh"
    (cd "$state/cache/archives" && "${apt[@]}" download libsdl-image1.2-dev)
    # The source package's version, which a binary-only rebuild (+bN) does not
    # change, is the one apt-get source knows.
    local imageDeb imageVersion imageSource
    imageDeb=$(echo "$state"/cache/archives/libsdl-image1.2-dev_*.deb)
    imageVersion=$(dpkg-deb -f "$imageDeb" Version)
    imageSource=$(dpkg-deb -f "$imageDeb" Source | sed -n 's/.*(\(.*\))/\1/p')
    echo "sdl-image1.2 ${imageSource:-$imageVersion} (Debian source package; linked in as built by" \
         "Debian, from its binary package libsdl-image1.2-dev $imageVersion for $arch)" \
         >>"$prefix/sources.txt"
    dpkg-deb --extract "$imageDeb" "$work/sdl-image"

    export CC=${cross}gcc CFLAGS="-O2" CPPFLAGS="-I$prefix/usr/include" LDFLAGS="-L$prefix/usr/lib"
    export PKG_CONFIG_SYSROOT_DIR="$prefix" PKG_CONFIG_LIBDIR="$prefix/usr/lib/pkgconfig"
    # SDL, which needs neither of the others, builds alongside them: configure
    # scripts run one check at a time, so two builds keep the cores busier.
    handheldSdl "$work/sdl.log" "$prefix" "$triplet" &
    local sdlBuild=$!
    handheldZlibPng "$work/png.log" "$prefix" "$triplet"
    wait "$sdlBuild"

    # SDL_image: Debian's archive with the three loaders swapped, its header,
    # and a pkg-config file that names what the archive needs.
    local image=$work/sdl-image
    cp "$image/usr/include/SDL/SDL_image.h" "$prefix/usr/include/SDL/"
    cp "$image/usr/lib/$triplet/libSDL_image.a" "$prefix/usr/lib/"
    "${cross}gcc" -O2 -Wall -Wextra -Werror -I"$prefix/usr/include/SDL" \
        -c "$here/../package/img_unsupported.c" -o "$work/img_unsupported.o"
    "${cross}ar" d "$prefix/usr/lib/libSDL_image.a" IMG_jpg.o IMG_tif.o IMG_webp.o
    "${cross}ar" rs "$prefix/usr/lib/libSDL_image.a" "$work/img_unsupported.o"
    handheldImagePc "$prefix" "$(sed -n 's/^Version: //p' "$image/usr/lib/$triplet/pkgconfig/SDL_image.pc")" \
        "PNG and the uncompressed formats"

    handheldLicences "$prefix"
    cp "$image/usr/share/doc/libsdl-image1.2-dev/copyright" "$prefix/licences/SDL_image-1.2.txt"
}

# The scripts and the stand-in loaders, the compiler, and the installed
# versions name the build: a change to any builds anew.
key="$arch $("${cross}gcc" -dumpfullversion)$(handheldVersions)"
key+=" sdl-image1.2=$(dpkg-query -W -f='${source:Version}' libsdl-image1.2-dev)"
key+=$(cacheKey "$here/handheld-libs.sh" "$here/debian-sources.sh" "$here/arm-apt.sh" \
    "$here/../package/img_unsupported.c")
cacheBuild "static-libs-$arch" "$2" "$key" build
