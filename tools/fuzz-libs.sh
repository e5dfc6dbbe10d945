#!/usr/bin/env bash
# Builds zlib, libpng and SDL 1.2 from Debian's source packages into DIR as
# static libraries, compiled by clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, so that the fuzz
# targets (tests/fuzz, linked against them) see and check inside them.
# Called by test.sh before it configures build-asan/. Quiet, and quick when
# the same versions were already built the same way on this machine: they are
# built once into the machine's cache (cache-entry.sh), and DIR becomes a link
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

# This script's own text (flags and configuration included), those of the
# cache and the source fetcher, and the installed versions name the build: a
# change to any builds anew.
wanted="$(cat "$0" "$(dirname "$0")/cache-entry.sh" "$(dirname "$0")/debian-sources.sh" |
          sha256sum | cut -c1-16)"
for s in "${sources[@]}"; do
    wanted+=" ${s%%:*}=$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
done
name=fuzz-libs
link=$(realpath -m -s "$1")
source "$(dirname "$0")/cache-entry.sh"
state="$prefix.apt"
flags+=" -fsanitize-ignorelist=$prefix/ignorelist"
echo "fuzz-libs: building instrumented zlib, libpng and SDL into $prefix"
rm -rf "$prefix" "$state"
mkdir -p "$prefix/src"
echo "$ignorelist" >"$prefix/ignorelist"
source "$(dirname "$0")/debian-sources.sh"

cd "$prefix/src"
for s in "${sources[@]}"; do
    fetchSource "${s%%:*}" "$(dpkg-query -W -f='${source:Version}' "${s#*:}")"
done

export CC=clang CFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined -L$prefix/lib"
export CPPFLAGS="-I$prefix/include" PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
jobs=$(nproc)
step() { # LOG DIRECTORY COMMAND...: quiet unless it fails
    local log=$1 dir=$2
    shift 2
    if ! (cd "$dir" && "$@") >>"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz-libs: failed in $dir: $*" >&2
        return 1
    fi
}
sdl() {
    step "$state/sdl.log" libsdl1.2-*/ ./configure --disable-shared --prefix="$prefix" \
        --disable-assembly --disable-video-x11 --disable-video-fbcon --disable-video-directfb \
        --disable-video-caca --disable-video-aalib --disable-video-ggi --disable-video-svga \
        --disable-video-opengl --disable-video-dga --disable-oss --disable-alsa --disable-esd \
        --disable-pulseaudio --disable-arts --disable-nas --disable-diskaudio --disable-cdrom \
        --disable-loadso &&
        step "$state/sdl.log" libsdl1.2-*/ make -j"$jobs" install
}
# SDL, which needs neither of the others, builds alongside them: configure
# scripts run one check at a time, so two builds keep the cores busier.
sdl &
sdlBuild=$!
step "$state/png.log" zlib-*/ ./configure --static --prefix="$prefix" || exit 1
step "$state/png.log" zlib-*/ make -j"$jobs" install || exit 1
step "$state/png.log" libpng1.6-*/ ./configure --disable-shared --prefix="$prefix" || exit 1
step "$state/png.log" libpng1.6-*/ make -j"$jobs" install || exit 1
wait "$sdlBuild" || exit 1

rm -rf "$state"
echo "$wanted" >"$stamp"
useBuild
