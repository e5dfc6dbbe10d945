#!/usr/bin/env bash
# The relink kit of a handheld package (dist/stopwatch-ARCH-relink.tar.gz,
# made by tools/package.sh) as an owner uses it: unpacked in a fresh folder
# whose path has a space and a letter beyond ASCII, and run there with a bare
# environment, nothing else of this repository in reach. Relinked with the
# kit's own libraries and stripped, the program must be the package's, byte
# for byte: the link line is the one it was made with. Relinked with a
# changed SDL (its SDL_Linked_Version says 1.2.99, and its SDL_Init says so
# on standard error: changed_sdl.c, put into a copy of the kit's libSDL.a),
# the program must run on it under qemu-arm. The old-ABI kit must also
# rebuild SDL from Debian's source with the console's joystick driver from
# its own source/ (its build-sdl.sh), and the program relinked on that SDL
# must again be the package's, byte for byte.
# Usage: tests/package/relink_test.sh [armel|armhf|oabi]   (armel when none is named)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

arch=${1:-armel}
case $arch in
    armel) triplet=arm-linux-gnueabi cpu=arm926 ;;
    armhf) triplet=arm-linux-gnueabihf cpu=cortex-a8 ;;
    oabi) triplet=arm-linux-gnueabi cpu=ti925t ;;
    *) echo "usage: $0 [armel|armhf|oabi]" >&2; exit 2 ;;
esac

work=$(mktemp -d)
program=""
trap '[[ -z "$program" ]] || kill -KILL "$program" 2>/dev/null || true; rm -rf "$work"' EXIT
status=0
fail() { echo "relink-test: $arch: $*" >&2; status=1; }

unpacked="$work/an owner's kit, é"
mkdir -p "$unpacked"
tar -xzf "dist/stopwatch-$arch-relink.tar.gz" -C "$unpacked"
kit=$unpacked/stopwatch-$arch-relink
relink() { # [LIBS]
    (cd "$work" && env -i PATH=/usr/bin:/bin sh "$kit/relink.sh" "$@") >"$work/relink.out" 2>&1 ||
        { fail "relink.sh $*: $(cat "$work/relink.out")"; return 1; }
}

unzip -p "dist/stopwatch-$arch.zip" stopwatch/stopwatch >"$work/shipped"
shipped() { # WITH
    "$triplet-strip" -o "$work/relinked" "$kit/stopwatch"
    cmp -s "$work/relinked" "$work/shipped" || fail "relinked with $1, the program is not the package's"
}
! relink || shipped "the kit's own libraries"

# The changed SDL, from the kit's own: SDL's object with its two functions
# renamed, and the changed ones beside it, compiled as the kit says: for the
# old ABI, for the console's core over the kit's C library.
changed=$work/changed
cp -R "$kit/libs" "$changed"
cc=("$triplet-gcc")
[[ $arch != oabi ]] ||
    cc+=(-specs="$kit/gcc.specs" --sysroot="$changed" -march=armv4t -marm -mfloat-abi=soft)
(cd "$changed/usr/lib" &&
    "$triplet-ar" x libSDL.a SDL.o &&
    "$triplet-objcopy" --redefine-sym SDL_Init=SDL_Init_unchanged \
        --redefine-sym SDL_Linked_Version=SDL_Linked_Version_unchanged SDL.o &&
    "${cc[@]}" -O2 -Wall -Wextra -Werror -I"$changed/usr/include/SDL" \
        -c "$root/tests/package/changed_sdl.c" -o changed_sdl.o &&
    "$triplet-ar" r libSDL.a SDL.o changed_sdl.o && rm SDL.o changed_sdl.o)
rm -f "$kit/stopwatch"
if relink "$changed"; then
    mkdir -p "$work/run"
    (cd "$work/run" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        exec qemu-arm -cpu "$cpu" "$kit/stopwatch" >"$work/run/out" 2>"$work/run/err") &
    program=$!
    for _ in $(seq 600); do
        grep -q 'changed SDL' "$work/run/err" && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    grep -qx 'changed SDL 1.2.99 starting' "$work/run/err" ||
        fail "relinked with a changed SDL, the program did not start on it: $(cat "$work/run/err")"
    kill -KILL "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=""
fi
# SDL rebuilt as the kit says: Debian's source at the version libs/sources.txt
# names, built by the kit's build-sdl.sh into a copy of its libs/ whose path
# has a space too.
if [[ $arch == oabi ]]; then
    rebuilt="$unpacked/libs with SDL rebuilt"
    cp -R "$kit/libs" "$rebuilt"
    version=$(sed -n 's/^libsdl1\.2 \([^ ]*\) (Debian source package.*/\1/p' "$kit/libs/sources.txt")
    mkdir -p "$work/sdl"
    (cd "$work/sdl" && state=$work/source-apt && source "$root/tools/lib/debian-sources.sh" &&
        fetchSource libsdl1.2 "$version")
    if (cd "$work" && env -i PATH=/usr/bin:/bin MAKEFLAGS=-j2 \
            sh "$kit/source/build-sdl.sh" "$(echo "$work"/sdl/libsdl1.2-*/)" "$rebuilt") >"$work/sdl.out" 2>&1; then
        rm -f "$kit/stopwatch"
        ! relink "$rebuilt" || shipped "SDL rebuilt by the kit's build-sdl.sh from Debian's source"
    else
        fail "build-sdl.sh: $(tail -n 20 "$work/sdl.out")"
    fi
fi
[[ $status -ne 0 ]] ||
    echo "relink-test: $arch: the kit relinks the package's program exactly, and with a changed SDL$(
        [[ $arch != oabi ]] || echo ", and with SDL rebuilt from Debian's source and the kit's own")"
exit "$status"
