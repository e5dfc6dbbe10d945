#!/usr/bin/env bash
# Checks the handheld packages tools/package.sh made: each zip holds exactly
# the folder an owner copies to the card; the program is a static ARM program
# of the zip's flavour (no interpreter, no shared library); stopwatch.gpe
# starts the program in the package folder, from anywhere, in its own place;
# and the program itself starts and loads its glyph strip under qemu-arm on
# the zip's kind of core. Prints one line per zip; exits non-zero on any
# failure, saying what failed.
# Usage: check-package.sh [armel|armhf]...   (both when none is named)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(armel armhf)
tools/deps.sh qemu-user unzip binutils-arm-linux-gnueabi

expected='stopwatch/
stopwatch/README.txt
stopwatch/SOURCE.txt
stopwatch/data/
stopwatch/data/numbers.png
stopwatch/licences/
stopwatch/licences/GPL-3.txt
stopwatch/licences/LGPL-2.1.txt
stopwatch/licences/SDL-1.2.txt
stopwatch/licences/SDL_image-1.2.txt
stopwatch/licences/gcc-runtime.txt
stopwatch/licences/glibc.txt
stopwatch/licences/libpng.txt
stopwatch/licences/zlib.txt
stopwatch/stopwatch
stopwatch/stopwatch.gpe'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "check-package: $arch: $*" >&2; status=1; }

# stopwatch.gpe, with a stand-in for the program that reports where it runs,
# as which process, with which arguments, and exits with status 3. Started
# from another folder, by a path with spaces.
checkStarter() { # FOLDER
    local copy="$work/card with spaces/stopwatch"
    rm -rf "$work/card with spaces"
    mkdir -p "$work/card with spaces" "$work/menu"
    cp -r "$1" "$copy"
    printf '#!/bin/sh\necho "$$ $(pwd)"\nprintf "[%%s]" "$@"\nexit 3\n' >"$copy/stopwatch"
    local pid code=0
    (cd "$work/menu" && exec sh "$copy/stopwatch.gpe" one "two words" >"$work/starter.out") &
    pid=$!
    wait "$pid" || code=$?
    local wanted="$pid $copy
[one][two words]"
    [[ "$(cat "$work/starter.out")" == "$wanted" && $code -eq 3 ]] ||
        fail "stopwatch.gpe from another folder printed '$(cat "$work/starter.out")'" \
             "with status $code; wanted '$wanted' with status 3"
}

# The program in its folder under qemu-arm with SDL's dummy drivers, on a
# terminal so that its trace is written line by line: it must get as far as
# loading its glyph strip, which comes after SDL has set the display up. It
# then runs until killed, as nothing presses a quit button.
checkStart() { # FOLDER CPU
    local trace=$work/trace pid
    : >"$trace"
    (cd "$1" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        exec setsid script -qfec "qemu-arm -cpu $2 ./stopwatch" /dev/null >"$trace" 2>&1) &
    pid=$!
    for _ in $(seq 600); do
        grep -q 'gfxLoadImage(data/numbers.png) ...SUCCESS' "$trace" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q 'gfxLoadImage(data/numbers.png) ...SUCCESS' "$trace" ||
        fail "under qemu-arm -cpu $2 the program did not load its glyph strip: $(tr -d '\r' <"$trace")"
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

for arch in "${arches[@]}"; do
    case $arch in
        armel) float=soft-float cpuArch=v5TE cpu=arm926 ;;
        armhf) float=hard-float cpuArch=v7 cpu=cortex-a8 ;;
        *) echo "usage: $0 [armel|armhf]..." >&2; exit 2 ;;
    esac
    zip=dist/stopwatch-$arch.zip
    [[ -f "$zip" ]] || { fail "no $zip"; continue; }
    contents=$(unzip -Z1 "$zip" | sort)
    [[ "$contents" == "$expected" ]] ||
        fail "$zip holds other files than the package's:" "$(diff <(echo "$expected") <(echo "$contents"))"
    rm -rf "$work/unpacked"
    unzip -q "$zip" -d "$work/unpacked"
    folder=$work/unpacked/stopwatch
    program=$folder/stopwatch

    [[ -x "$program" && -x "$folder/stopwatch.gpe" ]] || fail "the program or stopwatch.gpe is not executable"
    cmp -s "$folder/data/numbers.png" data/numbers.png || fail "data/numbers.png differs from the repository's"
    header=$(arm-linux-gnueabi-readelf -hlWd "$program")
    grep -q 'Machine: *ARM$' <<<"$header" || fail "not an ARM program"
    grep -q "Version5 EABI, $float ABI" <<<"$header" || fail "not an EABI $float program"
    ! grep -q 'INTERP' <<<"$header" || fail "asks for a program interpreter: not static"
    ! grep -q '(NEEDED)' <<<"$header" || fail "needs shared libraries: not static"
    arm-linux-gnueabi-readelf -A "$program" | grep -q "Tag_CPU_arch: $cpuArch\$" ||
        fail "not built for ARM $cpuArch"
    checkStarter "$folder"
    checkStart "$folder" "$cpu"
    [[ $status -eq 0 ]] && echo "check-package: $zip: $(du -k "$zip" | cut -f1) kB, static ARM $cpuArch $float, starts under qemu-arm -cpu $cpu"
done
exit "$status"
