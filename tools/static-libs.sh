#!/usr/bin/env bash
# Makes DIR the root file system the handheld package is linked against
# (CMAKE_SYSROOT of the cross build): static zlib, libpng, SDL 1.2 and
# SDL_image 1.2 for ARCH (armel or armhf), with their headers and pkg-config
# files under usr/, their licences under licences/, and in sources.txt the
# Debian packages they come from. Called by package.sh. Quiet, and quick when
# the same versions were already built the same way on this machine: they are
# built once into the machine's cache (cache-entry.sh), and DIR becomes a link
# to them.
# Usage: static-libs.sh armel|armhf DIR
#
# zlib, libpng and SDL are cross-compiled from Debian's source packages, each
# at the version the machine has installed (debian-sources.sh). SDL has only
# the drivers a handheld uses: the framebuffer console and dummy video, the
# Linux joystick, OSS and dummy audio; no X11, and no loading of libraries at
# run time, which a static program cannot do. libpng leaves out its NEON code,
# which neither armel nor Debian's armhf baseline has.
#
# SDL_image's source package cannot be fetched from the archive this project
# reaches, so its static library comes from Debian's libsdl-image1.2-dev for
# ARCH, unpacked, not installed (arm-apt.sh). Its JPEG, TIFF and WebP loaders
# are replaced by the entry points SDL_image has when built without them
# (package/img_unsupported.c): the program loads PNG files only, and linking
# Debian's static libjpeg, libtiff (with the compressors it needs) and libwebp
# instead would put decoders nothing calls into the program, and their
# licences into the package.
set -euo pipefail

[[ $# -eq 2 && "$1" =~ ^arm(el|hf)$ ]] || { echo "usage: $0 armel|armhf DIR" >&2; exit 2; }
arch=$1
link=$(realpath -m -s "$2")
here=$(cd "$(dirname "$0")" && pwd)
case $arch in
    armel) triplet=arm-linux-gnueabi ;;
    armhf) triplet=arm-linux-gnueabihf ;;
esac
cross=$triplet-

# Source package, and the binary package whose installed version it is.
sources=(zlib:zlib1g libpng1.6:libpng16-16 libsdl1.2:libsdl1.2debian)

# The scripts and the stand-in loaders, the compiler, and the installed
# versions name the build: a change to any builds anew.
wanted="$arch $(cat "$0" "$here/cache-entry.sh" "$here/debian-sources.sh" "$here/arm-apt.sh" \
                    "$here/package/img_unsupported.c" | sha256sum | cut -c1-16)"
wanted+=" $("${cross}gcc" -dumpfullversion)"
for s in "${sources[@]}" sdl-image1.2:libsdl-image1.2-dev; do
    wanted+=" ${s%%:*}=$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
done
name=static-libs-$arch
source "$here/cache-entry.sh"
work="$prefix.work"
echo "static-libs: building static zlib, libpng, SDL and SDL_image for $arch into $prefix"
rm -rf "$prefix" "$work"
mkdir -p "$work/src" "$prefix/licences"

state="$work/source-apt"
source "$here/debian-sources.sh"
cd "$work/src"
for s in "${sources[@]}"; do
    fetchSource "${s%%:*}" "$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
    echo "${s%%:*} $(sed -n 's/^Version: //p' "${s%%:*}"_*.dsc) (Debian source package)" \
        >>"$prefix/sources.txt"
done

state="$work/binary-apt"
aptArch=$arch
source "$here/arm-apt.sh"
(cd "$state/cache/archives" && "${apt[@]}" download libsdl-image1.2-dev)
# The source package's version, which a binary-only rebuild (+bN) does not
# change, is the one apt-get source knows.
imageDeb=$(echo "$state"/cache/archives/libsdl-image1.2-dev_*.deb)
imageVersion=$(dpkg-deb -f "$imageDeb" Version)
imageSource=$(dpkg-deb -f "$imageDeb" Source | sed -n 's/.*(\(.*\))/\1/p')
echo "sdl-image1.2 ${imageSource:-$imageVersion} (Debian source package; linked in as built by" \
     "Debian, from its binary package libsdl-image1.2-dev $imageVersion for $arch)" \
     >>"$prefix/sources.txt"
dpkg-deb --extract "$imageDeb" "$work/sdl-image"

export CC=${cross}gcc CFLAGS="-O2" CPPFLAGS="-I$prefix/usr/include" LDFLAGS="-L$prefix/usr/lib"
export PKG_CONFIG_SYSROOT_DIR="$prefix" PKG_CONFIG_LIBDIR="$prefix/usr/lib/pkgconfig"
jobs=$(nproc)
step() { # LOG DIRECTORY COMMAND...: quiet unless it fails
    local log=$1 dir=$2
    shift 2
    if ! (cd "$dir" && "$@") >>"$log" 2>&1; then
        tail -n 40 "$log"
        echo "static-libs: failed in $dir: $*" >&2
        return 1
    fi
}
sdl() {
    step "$work/sdl.log" libsdl1.2-*/ ./configure --host="$triplet" --prefix=/usr \
        --disable-shared --disable-rpath --disable-loadso --disable-cdrom --disable-pth \
        --without-x --disable-video-x11 --disable-video-dga --disable-video-opengl \
        --disable-video-directfb --disable-video-caca --disable-video-aalib --disable-video-ggi \
        --disable-video-svga --disable-video-vgl --disable-video-wscons --disable-video-nanox \
        --disable-video-qtopia --disable-video-picogui --disable-video-ps2gs --disable-video-ps3 \
        --disable-input-tslib --enable-video-fbcon --enable-video-dummy --enable-joystick \
        --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas \
        --disable-diskaudio --enable-oss --enable-dummyaudio &&
        step "$work/sdl.log" libsdl1.2-*/ make -j"$jobs" &&
        step "$work/sdl.log" libsdl1.2-*/ make install DESTDIR="$prefix"
}
# SDL, which needs neither of the others, builds alongside them: configure
# scripts run one check at a time, so two builds keep the cores busier.
sdl &
sdlBuild=$!
step "$work/png.log" zlib-*/ env CHOST="$triplet" ./configure --static --prefix=/usr || exit 1
step "$work/png.log" zlib-*/ make -j"$jobs" || exit 1
step "$work/png.log" zlib-*/ make install DESTDIR="$prefix" || exit 1
step "$work/png.log" libpng1.6-*/ ./configure --host="$triplet" --prefix=/usr --disable-shared \
    --disable-arm-neon || exit 1
step "$work/png.log" libpng1.6-*/ make -j"$jobs" || exit 1
step "$work/png.log" libpng1.6-*/ make install DESTDIR="$prefix" || exit 1
wait "$sdlBuild" || exit 1

# SDL_image: Debian's archive with the three loaders swapped, its header, and
# a pkg-config file that names what the archive needs.
image=$work/sdl-image
cp "$image/usr/include/SDL/SDL_image.h" "$prefix/usr/include/SDL/"
cp "$image/usr/lib/$triplet/libSDL_image.a" "$prefix/usr/lib/"
"${cross}gcc" -O2 -Wall -Wextra -Werror -I"$prefix/usr/include/SDL" \
    -c "$here/package/img_unsupported.c" -o "$work/img_unsupported.o"
"${cross}ar" d "$prefix/usr/lib/libSDL_image.a" IMG_jpg.o IMG_tif.o IMG_webp.o
"${cross}ar" rs "$prefix/usr/lib/libSDL_image.a" "$work/img_unsupported.o"
cat >"$prefix/usr/lib/pkgconfig/SDL_image.pc" <<EOF
prefix=/usr
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SDL_image
Description: image loading library for Simple DirectMedia Layer, PNG and the uncompressed formats
Version: $(sed -n 's/^Version: //p' "$image/usr/lib/$triplet/pkgconfig/SDL_image.pc")
Requires: sdl
Requires.private: libpng
Libs: -L\${libdir} -lSDL_image
Cflags: -I\${includedir}/SDL
EOF

cp libsdl1.2-*/debian/copyright "$prefix/licences/SDL-1.2.txt"
cp "$image/usr/share/doc/libsdl-image1.2-dev/copyright" "$prefix/licences/SDL_image-1.2.txt"
cp libpng1.6-*/LICENSE "$prefix/licences/libpng.txt"
cp zlib-*/debian/copyright "$prefix/licences/zlib.txt"

cd /
rm -rf "$work"
echo "$wanted" >"$stamp"
useBuild
