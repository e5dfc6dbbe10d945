#!/usr/bin/env bash
# The relink kit of a handheld package (dist/stopwatch-ARCH-relink.tar.gz,
# made by tools/package.sh) as an owner uses it: unpacked in a fresh folder
# and run there with a bare environment, nothing else of this repository in
# reach. Relinked with the kit's own libraries and stripped, the program must
# be the package's, byte for byte: the link line is the one it was made
# with. Relinked with a changed SDL (its SDL_Linked_Version says 1.2.99, and
# its SDL_Init says so on standard error: changed_sdl.c, put into a copy of
# the kit's libSDL.a), the program must run on it under qemu-arm.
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
tools/deps.sh qemu-user unzip "g++-$triplet"

work=$(mktemp -d)
program=""
trap '[[ -z "$program" ]] || kill -KILL "$program" 2>/dev/null || true; rm -rf "$work"' EXIT
status=0
fail() { echo "relink-test: $arch: $*" >&2; status=1; }

tar -xzf "dist/stopwatch-$arch-relink.tar.gz" -C "$work"
kit=$work/stopwatch-$arch-relink
relink() { # [LIBS]
    (cd "$work" && env -i PATH=/usr/bin:/bin sh "$kit/relink.sh" "$@") >"$work/relink.out" 2>&1 ||
        { fail "relink.sh $*: $(cat "$work/relink.out")"; return 1; }
}

if relink; then
    "$triplet-strip" -o "$work/relinked" "$kit/stopwatch"
    unzip -p "dist/stopwatch-$arch.zip" stopwatch/stopwatch >"$work/shipped"
    cmp -s "$work/relinked" "$work/shipped" ||
        fail "relinked with the kit's own libraries, the program is not the package's"
fi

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
[[ $status -ne 0 ]] ||
    echo "relink-test: $arch: the kit relinks the package's program exactly, and with a changed SDL"
exit "$status"
