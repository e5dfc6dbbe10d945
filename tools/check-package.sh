#!/usr/bin/env bash
# Checks the handheld packages tools/package.sh made: each zip holds exactly
# the folder an owner copies to the card; the program is a static ARM program
# of the zip's flavour (no interpreter, no shared library); stopwatch.gpe
# starts the program in the package folder, from anywhere, in its own place;
# and the program itself starts and loads its glyph strip under qemu-arm on
# the zip's kind of core. The old-ABI zip's program must also pass
# oabi/check-oabi.sh, on its code and on the system calls of a run through
# start, frames, button presses on the GPIO pins and quit. Prints one line
# per zip; exits non-zero on any failure, saying what failed.
# Usage: check-package.sh [armel|armhf|oabi]...   (all three when none is named)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(armel armhf oabi)
tools/deps.sh qemu-user unzip binutils-arm-linux-gnueabi

# The zip's files; the licences are those of what its program links.
expectedFiles() { # LICENCE...
    printf '%s\n' stopwatch/ stopwatch/README.txt stopwatch/SOURCE.txt stopwatch/data/ \
        stopwatch/data/numbers.png stopwatch/licences/ stopwatch/stopwatch stopwatch/stopwatch.gpe \
        "${@/#/stopwatch/licences/}" | LC_ALL=C sort
}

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

# The old-ABI program's code, and the system calls of a run under qemu-arm
# -strace: started through stopwatch.gpe, it runs frames, takes presses of
# L (start), A (split) and L again on the GPIO pins, which the console's
# joystick driver reads from a file standing for the register window
# (SDL_GP2X_GPIO), and quits on Select.
# The code is read from the program as built, whose symbols tell code from
# data (kept in the zip, they would add a fifth to its size), once it is
# known to strip to the zip's program.
checkOldAbi() { # FOLDER
    local built=build-package/oabi/stopwatch
    arm-linux-gnueabi-strip -o "$work/restripped" "$built" && cmp -s "$work/restripped" "$1/stopwatch" ||
        fail "the program is not $built stripped"
    tools/oabi/check-oabi.sh "$built" || fail "check-oabi.sh finds the program unfit for Linux 2.4"
    local pins=$work/gpio trace=$work/oabi-trace calls=$work/oabi-strace pid code=0
    # Every pin high: no button held.
    head -c 65536 /dev/zero | tr '\0' '\377' >"$pins"
    : >"$trace"
    cp -r "$1" "$work/oabi"
    printf '#!/bin/sh\nexec qemu-arm -cpu ti925t -strace -D "%s" ./stopwatch.real "$@"\n' "$calls" \
        >"$work/oabi/stopwatch"
    cp "$1/stopwatch" "$work/oabi/stopwatch.real"
    (SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_GP2X_GPIO=$pins \
        exec setsid script -qfec "sh '$work/oabi/stopwatch.gpe'" /dev/null >"$trace" 2>&1) &
    pid=$!
    for _ in $(seq 600); do
        grep -q 'gfxLoadImage(data/numbers.png) ...SUCCESS' "$trace" && break
        sleep 0.1
    done
    # Port C's levels (0x1184): a held button's pin reads 0. Bit 10 is L,
    # 12 A, 9 Select.
    local bit levels
    for bit in 10 - 12 - 10 - 9; do
        levels=0xffff
        [[ $bit == - ]] || levels=$((0xffff & ~(1 << bit)))
        # shellcheck disable=SC2059 # the format is the two bytes, little-endian
        printf "$(printf '\\%03o\\%03o' $((levels & 0xff)) $((levels >> 8)))" |
            dd of="$pins" bs=1 seek=$((0x1184)) conv=notrunc status=none
        sleep 0.3
    done
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" || code=$?
    grep -q 'sysShutdown()' "$trace" && [[ $code -eq 0 ]] ||
        fail "under qemu-arm -cpu ti925t the program did not quit on Select (status $code): $(tr -d '\r' <"$trace")"
    tools/oabi/check-oabi.sh --strace "$calls" || fail "the run made system calls Linux 2.4 lacks"
}

for arch in "${arches[@]}"; do
    case $arch in
        armel) float=soft-float cpuArch=v5TE cpu=arm926 ;;&
        armhf) float=hard-float cpuArch=v7 cpu=cortex-a8 ;;&
        armel|armhf) licences=(glibc.txt gcc-runtime.txt SDL_image-1.2.txt LGPL-2.1.txt) ;;
        oabi)
            float=soft-float cpuArch=v4T cpu=ti925t
            licences=(musl.txt libgcc.txt gcc-runtime.txt LGPL-2.1.txt) ;;
        *) echo "usage: $0 [armel|armhf|oabi]..." >&2; exit 2 ;;
    esac
    expected=$(expectedFiles GPL-3.txt SDL-1.2.txt libpng.txt zlib.txt "${licences[@]}")
    zip=dist/stopwatch-$arch.zip
    [[ -f "$zip" ]] || { fail "no $zip"; continue; }
    contents=$(unzip -Z1 "$zip" | LC_ALL=C sort)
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
    [[ $arch != oabi ]] || checkOldAbi "$folder"
    [[ $status -eq 0 ]] && echo "check-package: $zip: $(du -k "$zip" | cut -f1) kB, static ARM $cpuArch $float, starts under qemu-arm -cpu $cpu"
done
exit "$status"
