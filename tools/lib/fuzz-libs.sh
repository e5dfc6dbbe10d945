#!/usr/bin/env bash
# Builds zlib, libpng and SDL 1.2 from Debian's source packages into DIR as
# static libraries, compiled by clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, so that the fuzz
# targets (tests/fuzz, linked against them) see and check inside them.
# Called by test.sh before it configures build-asan/. Quiet, and quick when
# the same versions were already built the same way on this machine: they are
# built once into the machine's cache (cache.sh), and DIR becomes a link
# to them, so that a fresh checkout (as CI's) does not build them again.
# Usage: fuzz-libs.sh DIR
#
# Each is the version the program links (that of the installed package), or,
# when the archive no longer has that one, the archive's newest of the same
# upstream release (said on the output). apt runs on a private state next to
# the build (debian-sources.sh), so the machine's apt set-up is left as it is.
#
# SDL_image stays the system's shared library, uninstrumented: its source
# package cannot be fetched from the package archive this project reaches.
# Its calls into libpng, zlib and SDL land in the instrumented copies, which
# the fuzz targets export.
#
# Configured only as far as the program's calls reach: SDL with its dummy
# video and audio drivers, no X11, and its C blitters instead of the x86
# assembly ones, as on the handheld's ARM.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

# Source package, and the binary package whose installed version it is.
sources=(zlib:zlib1g libpng1.6:libpng16-16 libsdl1.2:libsdl1.2debian)
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
flags+=" -fsanitize=fuzzer-no-link"
# Undefined behaviour in SDL that is harmless on every compiler and machine,
# left unchecked there alone:
# - SDL_SetVideoMode releases mouse buttons 0 to 7, and button 0's mask is
#   1 << -1, on every start, whatever the program does (no button 0 is ever
#   pressed);
# - the blit at alpha 128 between 16-bit surfaces shifts a 16-bit constant
#   mask 16 places to the left as an int, past its sign bit (the mask comes
#   out as meant).
ignorelist='[shift-exponent]
fun:SDL_ResetMouse
[shift-base]
fun:Blit16to16SurfaceAlpha128'

source "$here/cache.sh"
build() {
    local prefix=$CACHE_ENTRY state=$CACHE_WORK/apt
    local flags="$flags -fsanitize-ignorelist=$prefix/ignorelist"
    echo "fuzz-libs: building instrumented zlib, libpng and SDL into $prefix"
    mkdir -p "$prefix/src"
    echo "$ignorelist" >"$prefix/ignorelist"
    source "$here/debian-sources.sh"

    # The sources stay beside the build, for a debugger to show.
    cd "$prefix/src"
    local s
    for s in "${sources[@]}"; do
        fetchSource "${s%%:*}" "$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
    done

    export CC=clang CFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined -L$prefix/lib"
    export CPPFLAGS="-I$prefix/include" PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    local jobs
    jobs=$(nproc)
    # SDL, which needs neither of the others, builds alongside them: configure
    # scripts run one check at a time, so two builds keep the cores busier.
    {
        cacheStep "$state/sdl.log" libsdl1.2-*/ ./configure --disable-shared --prefix="$prefix" \
            --disable-assembly --disable-video-x11 --disable-video-fbcon --disable-video-directfb \
            --disable-video-caca --disable-video-aalib --disable-video-ggi --disable-video-svga \
            --disable-video-opengl --disable-video-dga --disable-oss --disable-alsa --disable-esd \
            --disable-pulseaudio --disable-arts --disable-nas --disable-diskaudio --disable-cdrom \
            --disable-loadso &&
            cacheStep "$state/sdl.log" libsdl1.2-*/ make -j"$jobs" install
    } &
    local sdlBuild=$!
    cacheStep "$state/png.log" zlib-*/ ./configure --static --prefix="$prefix"
    cacheStep "$state/png.log" zlib-*/ make -j"$jobs" install
    cacheStep "$state/png.log" libpng1.6-*/ ./configure --disable-shared --prefix="$prefix"
    cacheStep "$state/png.log" libpng1.6-*/ make -j"$jobs" install
    wait "$sdlBuild"
}

# This script's own text (flags and configuration included), the source
# fetcher's, the compiler's version and the installed versions name the
# build: a change to any builds anew.
key=$(cacheKey "$here/debian-sources.sh" "clang=$(clang -dumpversion)")
for s in "${sources[@]}"; do
    key+=" ${s%%:*}=$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
done
cacheBuild fuzz-libs "$1" "$key" build
