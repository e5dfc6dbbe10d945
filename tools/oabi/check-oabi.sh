#!/usr/bin/env bash
# Checks that a static ARM program can run on the console's stock firmware,
# Linux 2.4 with the old ABI on an ARM920T (ARMv4T), which emulation cannot
# show: QEMU runs v5 instructions under most CPU models, EABI calls, the
# kernel's helper page and modern calls alike. Four checks:
#   instructions  no instruction ARMv4T lacks (v5 and later, Thumb-2, VFP),
#                 anywhere in the program's code;
#   syscalls      every system call instruction is an old-ABI one, the call
#                 number in it (swi 0x900000+NR) and within 2.4's table;
#   helper-page   no reference to the helper page newer kernels map at
#                 0xffff0f00-0xffff0fff (a literal word, in code or data, or
#                 the mvn that starts building such an address);
#   strace        with --strace LOG, a `qemu-arm -strace` log of a run: every
#                 call made is one Linux 2.4 has (linux24-arm-syscalls.txt).
# Code is told from data by the ELF mapping symbols ($a, $t, $d) that objdump
# follows, so the program must keep them: check the unstripped program, or
# strip it with -K '$a' -K '$t' -K '$d'.
# Quiet when every check holds; otherwise says what failed, with counts, and
# exits 1. -v prints the counts of every check.
# Usage: check-oabi.sh [-v] [--strace LOG]... [PROGRAM]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
table=$here/linux24-arm-syscalls.txt
cross=${OABI_CROSS:-arm-linux-gnueabi-}
verbose=0
logs=()
program=
while [[ $# -gt 0 ]]; do
    case $1 in
        -v) verbose=1 ;;
        --strace) logs+=("$2"); shift ;;
        -*) echo "usage: $0 [-v] [--strace LOG]... [PROGRAM]" >&2; exit 2 ;;
        *) program=$1 ;;
    esac
    shift
done
[[ -n "$program" || ${#logs[@]} -gt 0 ]] || { echo "usage: $0 [-v] [--strace LOG]... [PROGRAM]" >&2; exit 2; }

failed=0
report() { # CHECK FAILURES DETAILS
    if [[ $2 -ne 0 ]]; then
        echo "check-oabi: $1 fails: $3"
        failed=1
    elif [[ $verbose -eq 1 ]]; then
        echo "check-oabi: $1 holds: $3"
    fi
}

if [[ -n "$program" ]]; then
    if ! "${cross}readelf" -s "$program" | grep -E ' \$[adt](\.|$)' >/dev/null; then
        echo "check-oabi: $program has no mapping symbols to tell its code from data" >&2
        exit 1
    fi
    # One line a check: the number of failures, then what was counted.
    mapfile -t results < <("${cross}objdump" -d "$program" | awk -F'\t' '
        function count(arr, key) { arr[key]++ }
        function list(arr,    k, s) { s = ""; for (k in arr) s = s " " k "=" arr[k]; return s }
        BEGIN {
            cond = "(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(\\.[nw])?$"
            # ARMv5T and later, by the architecture that added them.
            bad = "^(blx|clz|bkpt|ldc2l?|stc2l?|mcr2|mrc2|cdp2" \
                  "|ldrd|strd|pld|mcrr2?|mrrc2?|qd?add|qd?sub|smla[bt][bt]|smlaw[bt]|smlal[bt][bt]|smul[bt][bt]|smulw[bt]|bxj" \
                  "|ldrex[bhd]?|strex[bhd]?|clrex|rev|rev16|revsh|[su]xta?(b|h|b16)|sel|pkhbt|pkhtb|[su]sat(16)?" \
                  "|(s|q|sh|u|uq|uh)(add16|add8|sub16|sub8|asx|sax|addsubx|subaddx)|usada?8" \
                  "|smlal?dx?|smlsl?dx?|smml[as]r?|smmulr?|smuadx?|smusdx?|umaal" \
                  "|cps(ie|id)?|srs(da|db|ia|ib)?|rfe(da|db|ia|ib)?|setend|yield|wfe|wfi|sev" \
                  "|movw|movt|bfc|bfi|[su]bfx|rbit|mls|[su]div|dmb|dsb|isb|pli|pldw|dbg|smc|hvc|eret" \
                  "|cbn?z|it[te]?[te]?[te]?|tbb|tbh|v[a-z0-9.]*)" cond
            insns = 0; oabi = 0; eabi = 0; beyond = 0; words = 0; helper = 0
        }
        # GCC unwinder routines that save and restore VFP or iWMMXt registers, run only
        # for frames that saved them, which ARMv4T soft-float code never has.
        /^[0-9a-f]+ <.*>:$/ { coprocessorUnwind = ($0 ~ /<__gnu_Unwind_(Save|Restore)_(VFP|WMMX)/) }
        NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ {
            raw = $2; gsub(/ +$/, "", raw)
            m = $3; gsub(/ +$/, "", m)
            if (m ~ /^\./) {   # data between code ($d): read as words, not as instructions
                words++
                if (m == ".word" && tolower($4) ~ /^0xffff0f[0-9a-f][0-9a-f]$/) count(helperRefs, ".word" $4)
                next
            }
            insns++
            if (raw ~ / /) {
                if (m !~ /^bl(\.w)?$/) count(v5, "thumb2:" m)
            } else if ((m ~ bad || m ~ /^<UNDEFINED>/) && !coprocessorUnwind) {
                count(v5, m)
            } else if (m ~ /^nop/ && (raw ~ /^.320f0/ || raw == "bf00")) {
                count(v5, "nop(v6k)")
            }
            if (m ~ "^(svc|swi)" cond) {
                n = $4; sub(/^#/, "", n)
                v = 0
                for (i = 3; i <= length(n); i++) v = v * 16 + index("0123456789abcdef", tolower(substr(n, i, 1))) - 1
                if (length(raw) != 8 || v < 9437184 || v > 10485759) eabi++   # not 0x900000-0x9fffff
                else if (v - 9437184 > 225) beyond++
                else oabi++
            }
            if (m ~ "^mvns?" cond && $4 ~ /#61440/) count(helperRefs, "mvn#0xf000")
        }
        END {
            n5 = 0; for (k in v5) n5 += v5[k]
            nh = 0; for (k in helperRefs) nh += helperRefs[k]
            printf "%d %d instructions (%d data words between them), %d ARMv4T lacks:%s\n", n5, insns, words, n5, list(v5)
            printf "%d %d old-ABI calls, %d EABI or other calls, %d old-ABI calls past 2.4 table\n", eabi + beyond, oabi, eabi, beyond
            printf "%d %d references in code%s\n", nh, nh, list(helperRefs)
        }')
    report instructions "${results[0]%% *}" "${results[0]#* }"
    report syscalls "${results[1]%% *}" "${results[1]#* }"

    # Data sections: the helper page's addresses as aligned words.
    sections=$("${cross}readelf" -SW "$program" | awk '
        { sub(/^ *\[ *[0-9]+\] */, "") }
        $2 == "PROGBITS" || $2 == "INIT_ARRAY" || $2 == "FINI_ARRAY" || $2 == "ARM_EXIDX" {
            if ($7 ~ /A/ && $7 !~ /X/) printf " -j %s", $1 }')
    dataRefs=0
    if [[ -n "$sections" ]]; then
        # shellcheck disable=SC2086
        dataRefs=$("${cross}objdump" -s $sections "$program" | awk '
            /^ [0-9a-f]+ / { for (i = 2; i <= 5; i++) if ($i ~ /^[0-9a-f][0-9a-f]0fffff$/) n++ }
            END { print n + 0 }')
    fi
    report helper-page $((${results[2]%% *} + dataRefs)) "${results[2]#* }, $dataRefs words in data"
fi

for log in "${logs[@]}"; do
    result=$(awk -v table="$table" '
        BEGIN { while ((getline line < table) > 0) if (line !~ /^#/) { split(line, f, " "); known[f[2]] = 1 } }
        /^[0-9]+ / {
            if (match($0, /^[0-9]+ [A-Za-z_0-9]+\(/)) {
                name = substr($0, 1, RLENGTH - 1); sub(/^[0-9]+ /, "", name)
            } else {
                name = "number" $NF   # "PID Unknown syscall NUMBER"
            }
            calls[name]++
            total++
        }
        END {
            bad = 0; s = ""; distinct = 0
            for (c in calls) { distinct++; if (!(c in known)) { bad++; s = s " " c "=" calls[c] } }
            printf "%d %d calls, %d distinct, %d not in 2.4 table:%s\n", bad, total, distinct, bad, s
        }' "$log")
    report "strace ($log)" "${result%% *}" "${result#* }"
done
exit "$failed"
