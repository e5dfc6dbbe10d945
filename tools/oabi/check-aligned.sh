#!/usr/bin/env bash
# Checks the reports of unaligned_accesses.c, the QEMU plugin that counts the
# data accesses of a run whose address is not a multiple of their size, which
# an ARMv4T core does not carry out as QEMU does: the runs made a non-zero
# number of accesses, and not one of them was unaligned. Each unaligned site
# is named with its function and line (addr2line on the program the report
# names, or on PROGRAM: give the unstripped program when the run was of a
# stripped copy). Prints one line of counts; otherwise says what failed and
# exits 1.
# Usage: check-aligned.sh [--program PROGRAM] REPORT...
set -euo pipefail

cross=${OABI_CROSS:-arm-linux-gnueabi-}
program=
if [[ "${1:-}" == --program ]]; then
    program=$2
    shift 2
fi
[[ $# -gt 0 ]] || { echo "check-aligned: no report: did the run end by itself?" >&2; exit 1; }

failed=0
accesses=0
unaligned=0
for report in "$@"; do
    if [[ ! -f "$report" ]]; then
        echo "check-aligned: no report $report: did the run end by itself?"
        failed=1
        continue
    fi
    count=$(sed -n 's/^accesses //p' "$report")
    bad=$(sed -n 's/^unaligned //p' "$report")
    if [[ -z "$count" || -z "$bad" ]]; then
        echo "check-aligned: $report is not a complete report"
        failed=1
        continue
    fi
    accesses=$((accesses + count))
    unaligned=$((unaligned + bad))
    named=${program:-$(sed -n 's/^program //p' "$report")}
    # site ADDRESS load|store SIZE COUNT, by address
    while read -r _ address kind size times; do
        where=$("${cross}addr2line" -f -C -i -e "$named" "$address" | paste -d' ' - - |
                sed 's/ / at /' | paste -sd';' - | sed 's/;/; inlined in /g')
        echo "check-aligned: $address, $kind of $size bytes at an unaligned address ($times): $where"
    done < <(grep '^site ' "$report" | sort -k2,2)
done
if [[ $accesses -eq 0 ]]; then
    echo "check-aligned: the runs made no data access: nothing was counted"
    failed=1
fi
if [[ $unaligned -ne 0 ]]; then
    echo "check-aligned: $unaligned of $accesses data accesses were unaligned"
    failed=1
fi
[[ $failed -eq 1 ]] || echo "check-aligned: 0 unaligned of $accesses data accesses, in $# runs"
exit "$failed"
