#!/usr/bin/env bash
# Checks the handheld packages tools/package.sh made: each zip holds exactly
# the folder an owner copies to the card, and its relink kit is beside it;
# the program is a static ARM program of the zip's flavour (no interpreter,
# no shared library); the texts say what is true where a check can tell
# (licences, source versions, no web addresses, the owner's README; for the
# old ABI, the changed sources and SDL's build settings in the relink kit);
# stopwatch.gpe starts the program in the package folder, from anywhere, in
# its own place; and the program, started through stopwatch.gpe, gets SDL's
# mouse setting and loads its glyph strip under qemu-arm on the zip's kind of
# core. The old-ABI zip's program must also pass oabi/check-oabi.sh, on its
# code and on the system calls of a run through start, frames, button presses
# on the GPIO pins and quit, and that run must make no unaligned data access
# (oabi/check-aligned.sh), which an ARMv4T core does not carry out as QEMU
# does. Prints one line per zip; exits non-zero on any
# failure, saying what failed. Whatever it starts, it ends, by process id,
# however it ends itself.
# Usage: check-package.sh [-d DIR] [armel|armhf|oabi]...
#   DIR   where the zips are (default dist/); all three zips when none is named
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

dist=dist
if [[ "${1:-}" == -d ]]; then
    dist=$2
    shift 2
fi
arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(armel armhf oabi)
source tools/lib/packages.sh
tools/lib/deps.sh "${checkPackages[@]}"

# The zip's files; the licences are those of what its program links.
expectedFiles() { # LICENCE...
    printf '%s\n' stopwatch/ stopwatch/README.txt stopwatch/SOURCE.txt stopwatch/data/ \
        stopwatch/data/numbers.png stopwatch/licences/ stopwatch/stopwatch stopwatch/stopwatch.gpe \
        "${@/#/stopwatch/licences/}" | LC_ALL=C sort
}

work=$(mktemp -d)
# The processes the start check began: the program under qemu-arm sits in a
# session of its own under `script`, ignores INT and TERM, and, when this
# check was started with SIGHUP ignored, that too; only KILL by its own
# process id ends it.
started=()
endStarted() {
    local pid
    for pid in ${started[@]+"${started[@]}"}; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    started=()
}
trap 'endStarted; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
status=0
fail() { echo "check-package: $arch: $*" >&2; status=1; }

# The texts an owner reads, where a check can hold them.
checkTexts() { # FOLDER
    local folder=$1 readme=$1/README.txt source=$1/SOURCE.txt
    ! grep -Eiq 'https?://|www\.' "$readme" "$source" ||
        fail "README.txt or SOURCE.txt gives a web address: $(grep -Eih 'https?://|www\.' "$readme" "$source")"
    # Every "NAME VERSION (Debian source package" line names a version the
    # source package has: a binary-only rebuild (+bN) has none of its own.
    local versions
    versions=$(sed -n 's/^ *[^ ]* \([^ ]*\) (Debian source package.*/\1/p' "$source")
    [[ $(wc -l <<<"$versions") -ge 6 ]] || fail "SOURCE.txt names fewer than six source packages"
    ! grep -Eq '\+b[0-9]+$' <<<"$versions" ||
        fail "SOURCE.txt names a binary-only rebuild's version as a source version: $versions"
    if [[ $arch == oabi ]]; then
        checkOldAbiTexts "$folder"
    else
        checkGlibcTexts "$folder"
    fi
    # No clause that counts libraries under the LGPL may name SDL_image. A
    # clause ends at a full stop, a semicolon or a colon, and each indented
    # line (a row of a table) and each paragraph stands alone.
    local clause
    while IFS= read -r clause; do
        [[ "$clause" != *LGPL* || "$clause" != *SDL_image* || "$clause" == *packaging* ]] ||
            fail "counts SDL_image under the LGPL: '$clause'"
    done < <(cat "$readme" "$source" |
             awk '/^  / || /^$/ { if (text != "") print text; text = ""; if ($0 != "") print; next }
                  { text = text " " $0 } END { if (text != "") print text }' |
             sed 's/\. /\n/g; s/[;:]/\n/g')
    # The owner's README: the three zips and which to pick, what only a real
    # console can confirm of the stock firmware's, the joystick numbers beside
    # the buttons' names, the numbering of older programs, the controls that
    # do nothing, quitting with and without the menu program, and the limits.
    local text
    text=$(tr '\n' ' ' <"$readme" | tr -s ' ')
    local wanted
    for wanted in stopwatch-armel.zip stopwatch-armhf.zip stopwatch-oabi.zip "Only a real console" \
                  "switching virtual terminals" "the other way round" "touchscreen do nothing" \
                  "button 8" "button 9" "button 10" \
                  "button 11" "button 12" "button 13" "With the menu program" "Without it" \
                  "Past 99 minutes" "49.7 days" "core busy"; do
        [[ "$text" == *"$wanted"* ]] || fail "README.txt does not say '$wanted'"
    done
    # The pins are settled: nothing may say they are in doubt.
    [[ "$text" != *"sources disagree"* ]] || fail "README.txt says sources disagree on the buttons"
}

# What the old-ABI package owes its owner beyond the others: libgcc's
# licence as linked, and in its relink kit the changed sources its libraries
# were built from, as the tree has them (the console's joystick driver, the C
# library's change, the PNG loader, the C++ runtime's atomic operations), and
# build-sdl.sh, which builds SDL again with the driver, with SDL's configure
# settings filled in; SOURCE.txt and the kit's README name them.
checkOldAbiTexts() { # FOLDER
    head -n 1 "$1/licences/libgcc.txt" | grep -q '^libgcc\.a' &&
        grep -q 'GNU General Public License (v3 or later)' "$1/licences/libgcc.txt" &&
        grep -q '^GCC RUNTIME LIBRARY EXCEPTION$' "$1/licences/libgcc.txt" ||
        fail "licences/libgcc.txt is not libgcc's licence as linked (GPL 3 with the GCC Runtime" \
             "Library Exception, after a line on what is linked in)"
    rm -rf "$work/kit"
    mkdir -p "$work/kit"
    tar -xzf "$dist/stopwatch-oabi-relink.tar.gz" -C "$work/kit"
    local kit=$work/kit/stopwatch-oabi-relink file kept text readme
    [[ "$(cd tools/oabi/sdl && ls)" == "$(cd "$kit/source/sdl" 2>/dev/null && ls)" ]] ||
        fail "the relink kit's source/sdl/ does not hold the files of tools/oabi/sdl/"
    text=$(tr '\n' ' ' <"$1/SOURCE.txt" | tr -s ' ')
    readme=$(tr '\n' ' ' <"$kit/README.txt" | tr -s ' ')
    for file in tools/oabi/sdl/* tools/oabi/musl-oabi.patch tools/oabi/img_png.c tools/oabi/atomic_single.c \
                build-sdl.sh; do
        kept=source/${file#tools/oabi/}
        [[ $file == */* ]] || kept=source/$file
        [[ -f "$kit/$kept" ]] || { fail "the relink kit has no $kept"; continue; }
        [[ $file != */* ]] || cmp -s "$file" "$kit/$kept" || fail "the relink kit's $kept is not the tree's $file"
        [[ $kept == source/sdl/* ]] && kept=source/sdl/
        [[ "$text" == *"$kept"* ]] || fail "SOURCE.txt does not name the relink kit's $kept"
        [[ "$readme" == *" ${kept#source/} "* ]] || fail "the relink kit's README does not name its $kept"
    done
    grep -qs "^\./configure '--host=arm-linux-gnueabi' .*'--disable-threads'" "$kit/source/build-sdl.sh" ||
        fail "the relink kit's build-sdl.sh does not configure SDL as it was built"
}

# The licence texts of the packages over glibc, which link SDL_image in.
checkGlibcTexts() { # FOLDER
    local source=$1/SOURCE.txt
    # glibc.txt opens with the version that is linked in.
    local libc
    libc=$(sed -n 's/.*(Debian source package.* libc6-[a-z]*-cross \([0-9.]*\)-.*/\1/p' "$source")
    [[ -n "$libc" && "$(grep -Eom1 '[0-9]+\.[0-9]+' "$1/licences/glibc.txt")" == "$libc" ]] ||
        fail "glibc.txt does not open with the C library's version that SOURCE.txt names (${libc:-none})"
    # SDL_image's own code is under the zlib licence; only Debian's packaging
    # is under the LGPL.
    grep -Pzqi 'Files: \*\n(.+\n)*?License: zlib' "$1/licences/SDL_image-1.2.txt" ||
        fail "licences/SDL_image-1.2.txt does not give the zlib licence for SDL_image's code"
}

# stopwatch.gpe, with a stand-in for the program that reports as which
# process and in which folder it runs, with which arguments, and exits with
# status 3: it must run in the package's own folder, as the process the
# launcher was, with the arguments as they were given, under this machine's
# sh and under BusyBox's, with a dirname as picky as the console's.
checkStarter() { # FOLDER
    rm -rf "$work/starts"
    local card="$work/starts/card with spaces" dash="$work/starts/-card"
    mkdir -p "$card" "$dash" "$work/starts/menu" "$work/starts/elsewhere/stopwatch"
    cp -r "$1" "$card/stopwatch"
    cp -r "$1" "$dash/stopwatch"
    local copy
    for copy in "$card/stopwatch" "$dash/stopwatch"; do
        printf '#!/bin/sh\necho "$$ $(pwd -P)"\nprintf "[%%s]" "$@"\nexit 3\n' >"$copy/stopwatch"
        chmod +x "$copy/stopwatch"
    done
    # Another stopwatch, which a cd that follows CDPATH would find first.
    printf '#!/bin/sh\necho "the stopwatch of another folder"\nexit 3\n' \
        >"$work/starts/elsewhere/stopwatch/stopwatch"
    chmod +x "$work/starts/elsewhere/stopwatch/stopwatch"
    ln -s "$card/stopwatch/stopwatch.gpe" "$work/starts/menu/stopwatch link.gpe"
    ln -s "../card with spaces/stopwatch/stopwatch.gpe" "$work/starts/menu/stopwatch relative.gpe"
    # A handheld's shell may have no readlink: then $0 is all there is.
    local bare=$work/starts/bin
    mkdir -p "$bare"
    ln -s "$(command -v sh)" "$bare/sh"
    ln -s "$(command -v dirname)" "$bare/dirname"
    # The console's shell: an old BusyBox, whose dirname takes exactly one
    # argument (given "--" too, it prints its usage and nothing on standard
    # output) and which may have no readlink.
    local old=$work/starts/busybox busybox
    busybox=$(command -v busybox)
    mkdir -p "$old"
    ln -s "$busybox" "$old/sh"
    printf '#!%s sh\n[ $# -eq 1 ] || { echo "Usage: dirname FILENAME" >&2; exit 1; }\nexec %s dirname "$1"\n' \
        "$busybox" "$busybox" >"$old/dirname"
    chmod +x "$old/dirname"

    starterCase "from another folder, by a path with spaces" "$work/starts/menu" "$card" \
        sh "$card/stopwatch/stopwatch.gpe"
    starterCase "through a symbolic link in another folder" "$work/starts/menu" "$card" \
        sh "stopwatch link.gpe"
    starterCase "through a relative symbolic link, from the folder above the link's" "$work/starts" "$card" \
        sh "menu/stopwatch relative.gpe"
    starterCase "by its bare name from its own folder, without readlink" "$card/stopwatch" "$card" \
        PATH="$bare" sh stopwatch.gpe
    starterCase "by a relative path, with CDPATH set, without readlink" "$card" "$card" \
        PATH="$bare" CDPATH="$work/starts/elsewhere" sh stopwatch/stopwatch.gpe
    starterCase "from a folder whose name starts with '-', without readlink" "$work/starts" "$dash" \
        PATH="$bare" sh -- -card/stopwatch/stopwatch.gpe
    starterCase "under an old BusyBox's shell, by its full path from another folder" "$work/starts/menu" "$card" \
        PATH="$old" sh "$card/stopwatch/stopwatch.gpe"
    starterCase "under an old BusyBox's shell, from a folder whose name starts with '-'" "$work/starts" "$dash" \
        PATH="$old" sh -- -card/stopwatch/stopwatch.gpe
    # The menu changes into the .gpe's folder and starts it as ./NAME.gpe.
    starterCase "under an old BusyBox's shell, as the menu starts it" "$card/stopwatch" "$card" \
        PATH="$old" sh ./stopwatch.gpe
    # A launcher in "/" (its text given to sh -c, with $0 naming it there):
    # it changes into "/", which has no stopwatch to start, and must not
    # start the one of the folder it was started from.
    local code=0
    (cd "$card/stopwatch" && exec sh -c "$(cat stopwatch.gpe)" /stopwatch.gpe) >"$work/starter.out" 2>&1 ||
        code=$?
    [[ $code -ne 3 && "$(cat "$work/starter.out")" == *"./stopwatch"*"not found"* ]] ||
        fail "stopwatch.gpe started as /stopwatch.gpe printed '$(cat "$work/starter.out")'" \
             "with status $code; wanted no stopwatch found in /"
}

starterCase() { # WHAT FROM CARD-FOLDER [NAME=VALUE]... COMMAND...
    local what=$1 from=$2 package pid code=0
    package=$(cd -P "$3/stopwatch" && pwd)
    shift 3
    (cd "$from" && exec env "$@" one "two words" >"$work/starter.out" 2>&1) &
    pid=$!
    wait "$pid" || code=$?
    local wanted="$pid $package
[one][two words]"
    [[ "$(cat "$work/starter.out")" == "$wanted" && $code -eq 3 ]] ||
        fail "stopwatch.gpe started $what printed '$(cat "$work/starter.out")'" \
             "with status $code; wanted '$wanted' with status 3"
}

# The program of a copy of FOLDER, started through its stopwatch.gpe from
# another folder, under qemu-arm with QEMU-ARGS and SDL's dummy drivers, on a
# terminal so that its trace ($work/trace) is written line by line. This
# machine's kernel runs no ARM program by itself, so the program's file is
# given to qemu-arm by a stand-in that first writes down its process id,
# which qemu-arm and then the program keep. The old-ABI program's joystick
# reads the GPIO pins from $work/pins, a stand-in for the register window
# that holds no button down, never from this machine's /dev/mem. Sets
# $launched, the process under which it all runs; untilTrace sets $program.
launch() { # FOLDER QEMU-ARG...
    local copy=$work/launched
    rm -rf "$copy"
    cp -r "$1" "$copy"
    shift
    : >"$work/trace"
    rm -f "$work/program.pid"
    program=""
    mv "$copy/stopwatch" "$copy/stopwatch.arm"
    printf '#!/bin/sh\necho $$ >%q\nexec qemu-arm %s ./stopwatch.arm "$@"\n' \
        "$work/program.pid" "$(printf '%q ' "$@")" >"$copy/stopwatch"
    chmod +x "$copy/stopwatch"
    head -c 65536 /dev/zero | tr '\0' '\377' >"$work/pins"
    mkdir -p "$work/menu"
    (cd "$work/menu" && unset SDL_NOMOUSE &&
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_GP2X_GPIO=$work/pins \
        exec setsid script -qfec "sh $(printf %q "$copy/stopwatch.gpe")" /dev/null \
        >"$work/trace" 2>&1) &
    launched=$!
    started+=("$launched")
}

# Waits up to a minute for the launched program's trace to show PATTERN, or
# for it to end; fails when it did not show.
untilTrace() { # PATTERN
    local _
    for _ in $(seq 600); do
        knowProgram
        # Once more when the trace shows it: on a busy machine the process id
        # may have been written since the look before.
        grep -q "$1" "$work/trace" && { knowProgram; return 0; }
        kill -0 "$launched" 2>/dev/null || break
        sleep 0.1
    done
    knowProgram
    grep -q "$1" "$work/trace"
}
knowProgram() {
    [[ -n "$program" || ! -s "$work/program.pid" ]] || { program=$(cat "$work/program.pid"); started+=("$program"); }
}

# Started through stopwatch.gpe, the program must get as far as loading its
# glyph strip, which comes after SDL has set the display up, with
# SDL_NOMOUSE=1 in its environment, which SDL's framebuffer driver needs on a
# handheld without a mouse. It then runs until killed, as nothing presses a
# quit button.
checkStart() { # FOLDER CPU
    launch "$1" -cpu "$2"
    untilTrace 'gfxLoadImage(data/numbers.png) ...SUCCESS' ||
        fail "started through stopwatch.gpe under qemu-arm -cpu $2, the program did not load" \
             "its glyph strip: $(tr -d '\r' <"$work/trace")"
    if [[ -n "$program" ]]; then
        tr '\0' '\n' <"/proc/$program/environ" | grep -qx 'SDL_NOMOUSE=1' ||
            fail "the program started through stopwatch.gpe has no SDL_NOMOUSE=1 in its environment"
    fi
    # The shell reports a killed job ("Killed") on standard error at the next
    # command after it noticed the death, which may come before the wait.
    { endStarted; wait "$launched"; } 2>/dev/null || true
}

# The old-ABI program's code, and a run under qemu-arm on an ARMv4T core with
# -strace and the count of unaligned data accesses: started through
# stopwatch.gpe, it runs frames, takes presses of L (start), A (split), L
# (stop) and L again on the GPIO pins, the watch then running a second so
# that every digit is drawn, and quits on Select. The run's system calls and
# its data accesses are checked, the sites of unaligned ones named from the
# program as built, whose symbols also tell code from data (kept in the zip,
# they would add a fifth to its size), once it is known to strip to the
# zip's program.
checkOldAbi() { # FOLDER
    local built=build-package/oabi/stopwatch calls=$work/oabi-strace accesses=$work/oabi-accesses code=0
    arm-linux-gnueabi-strip -o "$work/restripped" "$built" && cmp -s "$work/restripped" "$1/stopwatch" ||
        fail "the program is not $built stripped"
    tools/oabi/check-oabi.sh "$built" || fail "check-oabi.sh finds the program unfit for Linux 2.4"
    tools/lib/qemu-plugin.sh "$work/unaligned.so" tools/oabi/unaligned_accesses.c
    rm -rf "$accesses"
    mkdir "$accesses"
    launch "$1" -cpu ti925t -strace -D "$calls" -plugin "$work/unaligned.so,out=$accesses"
    untilTrace 'gfxLoadImage(data/numbers.png) ...SUCCESS' ||
        fail "under qemu-arm -cpu ti925t with -strace, the program did not load its glyph strip:" \
             "$(tr -d '\r' <"$work/trace")"
    # Port C's levels (0x1184): a held button's pin reads 0. Bit 10 is L,
    # 12 A, 9 Select; each level holds for the seconds after it.
    local bit seconds levels
    while read -r bit seconds; do
        levels=0xffff
        [[ $bit == - ]] || levels=$((0xffff & ~(1 << bit)))
        # shellcheck disable=SC2059 # the format is the two bytes, little-endian
        printf "$(printf '\\%03o\\%03o' $((levels & 0xff)) $((levels >> 8)))" |
            dd of="$work/pins" bs=1 seek=$((0x1184)) conv=notrunc status=none
        sleep "$seconds"
    done <<<"10 0.3
- 0.3
12 0.3
- 0.3
10 0.3
- 0.3
10 0.3
- 1
9 0.3"
    # The program ends within a minute of Select, or is ended.
    for _ in $(seq 600); do
        kill -0 "$launched" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$launched" 2>/dev/null && endStarted
    wait "$launched" || code=$?
    started=()
    grep -q 'sysShutdown()' "$work/trace" && [[ $code -eq 0 ]] ||
        fail "under qemu-arm -cpu ti925t the program did not quit on Select (status $code):" \
             "$(tr -d '\r' <"$work/trace")"
    tools/oabi/check-oabi.sh --strace "$calls" || fail "the run made system calls Linux 2.4 lacks"
    tools/oabi/check-aligned.sh --program "$built" "$accesses"/* ||
        fail "the run made data accesses an ARMv4T core does not carry out"
}

for arch in "${arches[@]}"; do
    case $arch in
        armel) float=soft-float cpuArch=v5TE cpu=arm926 ;;&
        armhf) float=hard-float cpuArch=v7 cpu=cortex-a8 ;;&
        armel|armhf) licences=(glibc.txt gcc-runtime.txt SDL_image-1.2.txt) ;;
        oabi) float=soft-float cpuArch=v4T cpu=ti925t licences=(musl.txt libgcc.txt gcc-runtime.txt) ;;
        *) echo "usage: $0 [-d DIR] [armel|armhf|oabi]..." >&2; exit 2 ;;
    esac
    expected=$(expectedFiles GPL-3.txt LGPL-2.1.txt SDL-1.2.txt libpng.txt zlib.txt "${licences[@]}")
    zip=$dist/stopwatch-$arch.zip
    [[ -f "$zip" ]] || { fail "no $zip"; continue; }
    [[ -f "$dist/stopwatch-$arch-relink.tar.gz" ]] || fail "no relink kit beside $zip"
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
    checkTexts "$folder"
    checkStarter "$folder"
    checkStart "$folder" "$cpu"
    [[ $arch != oabi ]] || checkOldAbi "$folder"
    [[ $status -eq 0 ]] && echo "check-package: $zip: $(du -k "$zip" | cut -f1) kB, static ARM $cpuArch $float, starts under qemu-arm -cpu $cpu"
done
exit "$status"
