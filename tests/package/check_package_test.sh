#!/usr/bin/env bash
# The package check (tools/check-package.sh) on broken copies of the armel
# package, each of which it must refuse, for the reason given: launchers
# that lose their way or their arguments, programs of the wrong kind, texts
# that say what is not true. The unbroken copy must pass, with SIGHUP ignored
# as under nohup, and leave nothing running; so must a check ended part-way.
# Needs dist/stopwatch-armel.zip and its relink kit (tools/package.sh armel).
# Prints one line per case; exits non-zero when any case goes otherwise.
# Usage: tests/package/check_package_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# The check's own temporary folders go under here, so that whatever it left
# running can be found by its working directory.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# Processes whose working directory is under the check's temporary folders:
# all of them, or those of one program (qemu-arm, say).
leftOver() { # [PROGRAM]
    local process
    for process in /proc/[0-9]*; do
        [[ "$(readlink "$process/cwd" 2>/dev/null)" == "$TMPDIR"/* ]] || continue
        [[ -z "${1:-}" || "$(readlink "$process/exe" 2>/dev/null)" == */"$1" ]] || continue
        echo "${process#/proc/}"
    done
    return 0
}

# A copy of the package in $work/dist after BREAK, a command run in the
# unpacked stopwatch folder.
makeCopy() { # BREAK
    rm -rf "$work/dist" "$work/unpacked"
    mkdir -p "$work/dist" "$work/unpacked"
    unzip -q dist/stopwatch-armel.zip -d "$work/unpacked"
    cp dist/stopwatch-armel-relink.tar.gz "$work/dist/"
    (cd "$work/unpacked/stopwatch" && eval "$1")
    (cd "$work/unpacked" && find stopwatch | LC_ALL=C sort | zip -qX -@ "$work/dist/stopwatch-armel.zip")
}

check() { # OUTPUT-FILE
    tools/check-package.sh -d "$work/dist" armel >"$1" 2>&1
}

# The unbroken copy passes, with SIGHUP ignored, without a word from the
# shell about the programs it ended, and leaves nothing behind.
makeCopy true
if nohup bash -c 'tools/check-package.sh -d "$1" armel' check "$work/dist" >"$work/out" 2>&1 &&
   ! grep -q 'Killed' "$work/out" && [[ -z "$(leftOver)" ]]; then
    echo "check-package-test: the unbroken package passes quietly and leaves nothing running"
else
    echo "check-package-test: the unbroken package: $(cat "$work/out"); left running: $(leftOver)" >&2
    status=1
fi

# Ended while the program runs under qemu-arm: what it started ends with it.
# Without its glyph strip the program never gets as far as the check waits
# for, so the check is still waiting when it is ended.
makeCopy "rm data/numbers.png"
tools/check-package.sh -d "$work/dist" armel >"$work/out" 2>&1 &
checker=$!
for _ in $(seq 600); do
    [[ -z "$(leftOver qemu-arm)" ]] || break
    kill -0 "$checker" 2>/dev/null || break
    sleep 0.1
done
running=$(leftOver qemu-arm)
kill -TERM "$checker"
wait "$checker" 2>/dev/null || true
sleep 0.5
if [[ -n "$running" && -z "$(leftOver)" ]]; then
    echo "check-package-test: a check ended part-way leaves nothing running"
else
    echo "check-package-test: a check ended part-way: running then '$running', left running '$(leftOver)'" >&2
    status=1
fi
kill -KILL $(leftOver) 2>/dev/null || true

# Each broken copy, with the refusal it must get (no "|" in a case: it
# separates the fields).
echo 'int main(void) { return 0; }' >"$work/main.c"
exitless='s/^exec \(\.\/stopwatch\)/\1/'
cases=(
    "a launcher that does not change folder|sed -i '/^cd /d' stopwatch.gpe|started from another folder"
    "a launcher that does not replace itself|sed -i '$exitless' stopwatch.gpe|with status 3; wanted"
    "a launcher that splits arguments|sed -i 's/\"\\\$@\"/\$@/' stopwatch.gpe|[one][two][words]"
    "a launcher that drops arguments|sed -i 's/ \"\\\$@\"\$//' stopwatch.gpe|printed '"
    "a launcher that goes by dirname \"\$0\" alone|sed -i 's/^cd -P -- \"\$folder\"/cd \"\$(dirname \"\$0\")\"/' stopwatch.gpe|through a symbolic link"
    "a launcher that does not resolve a symbolic link|sed -i 's/^self=.*/self=\$0/' stopwatch.gpe|through a symbolic link"
    "a launcher that follows CDPATH|sed -i 's/^    \\*) folder=\\.\\/\$folder ;;/    *) ;;/' stopwatch.gpe|with CDPATH set, without readlink"
    "a launcher that reads a leading '-' as an option|sed -i 's/^    \\*) folder=\\.\\/\$folder ;;/    *) ;;/; s/^cd -P -- /cd -P /' stopwatch.gpe|starts with '-'"
    "a launcher that asks dirname for its folder|sed -i 's/^folder=\\\${self%\\/\\*}/folder=\$(dirname -- \"\$self\")/' stopwatch.gpe|under an old BusyBox's shell"
    "a launcher in / that stays where it was started|sed -i \"/^    '') folder=\\/ ;;/d\" stopwatch.gpe|started as /stopwatch.gpe"
    "a launcher that follows one link only|sed -i 's/readlink -f -- /readlink -- /' stopwatch.gpe|through a relative symbolic link"
    "a launcher that takes its bare name for its folder|sed -i '/^case \\\$self in/,/^esac/d' stopwatch.gpe|by its bare name"
    "a launcher that sets SDL_NOMOUSE without exporting it|sed -i 's/^export SDL_NOMOUSE=1/SDL_NOMOUSE=1/' stopwatch.gpe|no SDL_NOMOUSE=1"
    "an armhf program|arm-linux-gnueabihf-gcc -static -x c \"\$work/main.c\" -o stopwatch|not an EABI soft-float program"
    "a program linked to shared libraries|arm-linux-gnueabi-gcc -x c \"\$work/main.c\" -o stopwatch|not static"
    "a file more|touch notes.txt|holds other files"
    "a web address in SOURCE.txt|echo 'See https://example.org/source' >>SOURCE.txt|web address"
    "a binary-only rebuild's version as a source version|sed -i -E 's/^(  sdl-image1.2 [^ ]*) \\(/\\1+b2 (/' SOURCE.txt|binary-only rebuild"
    "Debian's own opening of glibc.txt|sed -i 1,3d licences/glibc.txt|glibc.txt does not open"
    "SDL_image counted under the LGPL|sed -i 's/SDL 1.2 is under the GNU LGPL/SDL 1.2 and SDL_image 1.2 are under the GNU LGPL/' README.txt|counts SDL_image under the LGPL"
    "a README without the buttons' numbers|sed -i 's/ (button [0-9]*)//g' README.txt|does not say 'button"
    "a README that holds the buttons' pins in doubt|sed -i 's/^the stopwatch\\. Some older/the stopwatch. As sources disagree, some older/' README.txt|says sources disagree"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r what break reason <<<"$entry"
    makeCopy "$break"
    if check "$work/out"; then
        echo "check-package-test: $what: passed; it must be refused" >&2
        status=1
    elif ! grep -qF -- "$reason" "$work/out"; then
        echo "check-package-test: $what: refused, but not for '$reason':" >&2
        cat "$work/out" >&2
        status=1
    else
        echo "check-package-test: $what: refused"
    fi
    if [[ -n "$(leftOver)" ]]; then
        echo "check-package-test: $what: left running: $(leftOver)" >&2
        status=1
        kill -KILL $(leftOver) 2>/dev/null || true
    fi
done
exit "$status"
