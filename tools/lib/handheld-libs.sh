# Sourced, after cache.sh, by the scripts that build the handheld's static
# libraries (static-libs.sh for armel and armhf, ../oabi/libs.sh for the
# console's stock firmware): zlib, libpng and SDL 1.2 from Debian's source packages, each at
# the version the machine has installed, cross-compiled by $CC for HOST into
# PREFIX/usr with their pkg-config files, their licences in PREFIX/licences
# and the source packages' versions in PREFIX/sources.txt.
#
# SDL has only the drivers a handheld uses: the framebuffer console and dummy
# video, the Linux joystick (or what takes its place in its folder), OSS and
# dummy audio; no X11, and no loading of libraries at run time, which a static
# program cannot do. libpng leaves out its NEON code, which neither armel nor
# Debian's armhf baseline has, nor ARMv4T.
#
# Defines:
#   handheldVersions       the source packages and installed versions, as
#                          words for a cache key
#   handheldFetch PREFIX   unpacks the sources into the working directory
#                          (debian-sources.sh must be sourced first)
#   handheldSdl LOG PREFIX HOST [CONFIGURE-OPTION...]
#   handheldZlibPng LOG PREFIX HOST
#   handheldImagePc PREFIX VERSION FORMATS   SDL_image's pkg-config file, for
#                          a static libSDL_image.a over libpng
#   handheldLicences PREFIX

# Source package, and the binary package whose installed version it is.
handheldSources=(zlib:zlib1g libpng1.6:libpng16-16 libsdl1.2:libsdl1.2debian)

handheldVersions() {
    local s
    for s in "${handheldSources[@]}"; do
        printf ' %s=%s' "${s%%:*}" "$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
    done
}

handheldFetch() { # PREFIX
    local s
    for s in "${handheldSources[@]}"; do
        fetchSource "${s%%:*}" "$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
        echo "${s%%:*} $(sed -n 's/^Version: //p' "${s%%:*}"_*.dsc) (Debian source package)" \
            >>"$1/sources.txt"
    done
}

handheldSdl() { # LOG PREFIX HOST [CONFIGURE-OPTION...]
    local log=$1 prefix=$2 host=$3
    shift 3
    cacheStep "$log" libsdl1.2-*/ ./configure --host="$host" --prefix=/usr \
        --disable-shared --disable-rpath --disable-loadso --disable-cdrom --disable-pth \
        --without-x --disable-video-x11 --disable-video-dga --disable-video-opengl \
        --disable-video-directfb --disable-video-caca --disable-video-aalib --disable-video-ggi \
        --disable-video-svga --disable-video-vgl --disable-video-wscons --disable-video-nanox \
        --disable-video-qtopia --disable-video-picogui --disable-video-ps2gs --disable-video-ps3 \
        --disable-input-tslib --enable-video-fbcon --enable-video-dummy --enable-joystick \
        --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas \
        --disable-diskaudio --enable-oss --enable-dummyaudio "$@" &&
        cacheStep "$log" libsdl1.2-*/ make -j2 &&
        cacheStep "$log" libsdl1.2-*/ make install DESTDIR="$prefix"
}

handheldZlibPng() { # LOG PREFIX HOST
    local log=$1 prefix=$2 host=$3
    cacheStep "$log" zlib-*/ env CHOST="$host" ./configure --static --prefix=/usr &&
        cacheStep "$log" zlib-*/ make -j2 &&
        cacheStep "$log" zlib-*/ make install DESTDIR="$prefix" &&
        cacheStep "$log" libpng1.6-*/ ./configure --host="$host" --prefix=/usr \
            --disable-shared --disable-arm-neon &&
        cacheStep "$log" libpng1.6-*/ make -j2 &&
        cacheStep "$log" libpng1.6-*/ make install DESTDIR="$prefix"
}

handheldImagePc() { # PREFIX VERSION FORMATS
    cat >"$1/usr/lib/pkgconfig/SDL_image.pc" <<EOF
prefix=/usr
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SDL_image
Description: image loading library for Simple DirectMedia Layer, $3
Version: $2
Requires: sdl
Requires.private: libpng
Libs: -L\${libdir} -lSDL_image
Cflags: -I\${includedir}/SDL
EOF
}

handheldLicences() { # PREFIX
    mkdir -p "$1/licences"
    cp libsdl1.2-*/debian/copyright "$1/licences/SDL-1.2.txt"
    cp libpng1.6-*/LICENSE "$1/licences/libpng.txt"
    cp zlib-*/debian/copyright "$1/licences/zlib.txt"
}
