#!/usr/bin/env bash
# Shows that check-oabi.sh holds where it should and fails where it should:
#   - a C program probing the C library (tests/oabi/libc_probe.c), built on
#     the old-ABI musl and libgcc layers, runs under `qemu-arm -cpu ti925t`
#     (an ARMv4T), and passes every check, its run's calls included;
#   - the same program linked against glibc, as the armel package is, fails
#     every check;
#   - a few instructions (tests/oabi/abi_sample.S) pass, though data words
#     between them read as blx, svc 0 and the helper page's mvn; with each
#     fault added, the check for it fails.
# Quiet when all is as it should be; builds the two layers once (cached).
# Usage: check-oabi-selftest.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../../tests/oabi
"$here/../deps.sh" gcc-arm-linux-gnueabi qemu-user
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
if ! (cd "$work" && qemu-arm -cpu ti925t -strace ./probe >probe.out 2>probe.strace); then
    fail "the old-ABI probe does not run on ARMv4T: $(cat "$work/probe.out")"
fi
expect holds "$work/probe" --strace "$work/probe.strace"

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
