#!/bin/sh
# Builds SDL 1.2 for the console's stock firmware as the relink kit's
# libSDL.a was built, and installs it into LIBS (by default the kit's libs/):
# Debian's source of SDL, unpacked in SDL-SOURCE ("apt-get source
# libsdl1.2=VERSION", VERSION as libs/sources.txt gives it), with the
# console's joystick driver (sdl/, beside this script) in place of its Linux
# one, configured as below for the console's core over the C library in
# LIBS. Needs Debian 12's arm-linux-gnueabi-gcc and make; set MAKEFLAGS for
# a parallel build.
# Usage: build-sdl.sh SDL-SOURCE [LIBS]
set -eu
unset CDPATH
[ $# -ge 1 ] || { echo "usage: $0 SDL-SOURCE [LIBS]" >&2; exit 2; }
here=$(cd -P -- "$(dirname -- "$0")" && pwd)
kit=$(cd -P -- "$here/.." && pwd)
source=$(cd -P -- "$1" && pwd)
libs=$(cd -P -- "${2:-$kit/libs}" && pwd)
if [ ! -f "$source/src/joystick/linux/SDL_sysjoystick.c" ]; then
    echo "build-sdl: $source is not SDL 1.2's source" >&2
    exit 1
fi

# SDL's makefiles split a path at its spaces, and its libtool cannot tell a
# compiler with options of its own from another compiler: the build sees the
# source, LIBS and the kit's compiler settings through links in a folder of
# its own, and the compilers as scripts of one word there.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$source" "$bin/source"
ln -s "$libs" "$bin/libs"
ln -s "$kit/gcc.specs" "$bin/gcc.specs"
for compiler in gcc g++; do
    printf '#!/bin/sh\nexec arm-linux-gnueabi-%s -specs=%s --sysroot=%s %s "$@"\n' "$compiler" \
        "$bin/gcc.specs" "$bin/libs" "-march=armv4t -marm -mfloat-abi=soft -static" >"$bin/oabi-$compiler"
    chmod +x "$bin/oabi-$compiler"
done
libs=$bin/libs

cp "$here"/sdl/* "$bin/source/src/joystick/linux/"
cd "$bin/source"
./configure @CONFIGURE@
make
make install DESTDIR="$libs"
echo "build-sdl: SDL with the console's joystick driver, in $(cd -P -- "$libs" && pwd)/usr/lib/libSDL.a"
