#!/usr/bin/env bash
# Shows that check-oabi.sh holds where it should and fails where it should:
#   - a C program probing the C library (tests/oabi/libc_probe.c), built on
#     the old-ABI musl and libgcc layers, runs under `qemu-arm -cpu ti925t`
#     (an ARMv4T), and passes every check, its run's calls included;
#   - the same program linked against glibc, as the armel package is, fails
#     every check;
#   - a few instructions (tests/oabi/abi_sample.S) pass, though data words
#     between them read as blx, svc 0 and the helper page's mvn; with each
#     fault added, the check for it fails;
#   - the count of unaligned data accesses (check-aligned.sh over the QEMU
#     plugin unaligned_accesses.c) finds none in the C program's run, and in
#     a run of tests/oabi/unaligned_probe.S exactly its four misaligned word
#     and halfword loads and stores, each named by its line; a run whose
#     process id an earlier run's report is named by leaves its own beside it.
# Quiet when all is as it should be; builds the two layers once (cached).
# Usage: check-oabi-selftest.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../../tests/oabi
source "$here/../lib/packages.sh"
"$here/../lib/deps.sh" "${oabiPackages[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/musl.sh" "$work/musl"
"$here/libgcc.sh" "$work/musl" "$work/root"

failures=0
fail() { echo "check-oabi-selftest: $*"; failures=$((failures + 1)); }
expect() { # holds|CHECK... PROGRAM [--strace LOG]: checks that hold, or fail
    local want=$1 out
    shift
    if out=$("$here/check-oabi.sh" "$@"); then
        [[ "$want" == holds ]] || fail "$want should fail on $*, but all checks hold"
    elif [[ "$want" == holds ]]; then
        fail "checks should hold on $*: $out"
    else
        local check
        for check in $want; do
            grep -q "^check-oabi: $check[ (].*fails" <<<"$out" || fail "$check should fail on $*: $out"
        done
    fi
}

cflags=(-march=armv4t -marm -mfloat-abi=soft -O2 -Wall -Wextra -Werror)
arm-linux-gnueabi-gcc -specs="$here/gcc.specs" --sysroot="$work/root" -static "${cflags[@]}" \
    -o "$work/probe" "$tests/libc_probe.c"
"$here/../lib/qemu-plugin.sh" "$work/unaligned.so" "$here/unaligned_accesses.c"
mkdir "$work/accesses"
if ! (cd "$work" && qemu-arm -cpu ti925t -strace -plugin "$work/unaligned.so,out=$work/accesses" \
                      ./probe >probe.out 2>probe.strace); then
    fail "the old-ABI probe does not run on ARMv4T: $(cat "$work/probe.out")"
fi
expect holds "$work/probe" --strace "$work/probe.strace"
out=$("$here/check-aligned.sh" "$work"/accesses/*) ||
    fail "check-aligned.sh should hold on the old-ABI probe's run: $out"
# No report is written over when a process id comes again: the probe's
# report takes the name of a shell that then becomes the probe's second run,
# with the same id. Both runs' reports must be there.
report=$(ls "$work/accesses")
(cd "$work" && sh -c 'mv "accesses/$1" "accesses/$$" && exec qemu-arm -cpu ti925t -plugin "$2" ./probe' \
     sh "$report" "$work/unaligned.so,out=$work/accesses" >/dev/null) ||
    fail "the old-ABI probe does not run a second time"
out=$("$here/check-aligned.sh" "$work"/accesses/*) || true
[[ "$out" == *", in 2 runs" ]] ||
    fail "a second run with the first one's process id should leave two reports: $out"

# The plugin must see what QEMU carries out silently.
arm-linux-gnueabi-gcc -g -nostdlib -static -o "$work/unaligned" "$tests/unaligned_probe.S"
mkdir "$work/unaligned-accesses"
qemu-arm -cpu ti925t -plugin "$work/unaligned.so,out=$work/unaligned-accesses" "$work/unaligned" ||
    fail "the unaligned probe does not run"
wanted=$(grep -n '@ unaligned' "$tests/unaligned_probe.S" | cut -d: -f1 | sed 's/.*/unaligned_probe.S:&/')
if out=$("$here/check-aligned.sh" "$work"/unaligned-accesses/*); then
    fail "check-aligned.sh should fail on the unaligned probe, but holds: $out"
elif [[ "$(grep -o 'unaligned_probe\.S:[0-9]*' <<<"$out")" != "$wanted" ]] ||
     ! grep -q '^check-aligned: 4 of [0-9]* data accesses were unaligned$' <<<"$out"; then
    fail "check-aligned.sh should count 4 unaligned accesses of the unaligned probe, at" \
         "$(echo $wanted): $out"
fi

arm-linux-gnueabi-gcc -static -O2 -Wall -Wextra -Werror -o "$work/probe-glibc" "$tests/libc_probe.c"
(cd "$work" && qemu-arm -strace ./probe-glibc >/dev/null 2>probe-glibc.strace) ||
    fail "the glibc probe does not run"
expect "instructions syscalls helper-page strace" "$work/probe-glibc" --strace "$work/probe-glibc.strace"

faults=(holds instructions instructions instructions syscalls syscalls helper-page helper-page helper-page)
for fault in "${!faults[@]}"; do
    arm-linux-gnueabi-gcc -nostdlib -static -DFAULT="$fault" -o "$work/sample$fault" "$tests/abi_sample.S"
    expect "${faults[$fault]}" "$work/sample$fault"
done
[[ $failures -eq 0 ]]
