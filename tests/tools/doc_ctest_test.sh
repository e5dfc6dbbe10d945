#!/usr/bin/env bash
# Every `ctest` command the repository's Markdown pages offer selects at least
# one test of a configured build, and says so when it selects none
# (--no-tests=error): a filter that matches no test name makes CTest report
# "No tests were found" and succeed, and whoever follows the page runs nothing
# and is told all is well. Each command is run as written, its --test-dir
# pointed at BUILD-DIR, with -N (list, do not run).
# A command is one line: in a code block, or in `inline code`; a `# comment`
# after it is left out.
# Some tiers exist only in some builds: the device tests in a build
# configured for them (tools/test-device.sh), the bare machine's not in the
# sanitizer build. --except TIER... leaves out the commands whose selection
# (-R, -L) names one of the tiers, --only TIER... checks those alone.
# Usage: doc_ctest_test.sh BUILD-DIR [--except TIER... | --only TIER...]
set -u
[[ $# -eq 1 || ($# -ge 3 && ($2 == --except || $2 == --only)) ]] ||
    { echo "usage: $0 BUILD-DIR [--except TIER... | --only TIER...]" >&2; exit 2; }
build=$1 mode=${2:-}
tiers=("${@:3}")
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
source tests/tools/pages.sh
[[ -f $build/CTestTestfile.cmake ]] || { echo "FAIL: $build is not a configured build"; exit 1; }

# The ctest commands of a page, one a line: from the word ctest to the end of
# the line, an inline code span, or a comment.
commands() {
    grep -oE '(^|[^[:alnum:]_-])ctest [^`#]*' "$1" | sed -E 's/^[^c]//; s/[[:space:]]+$//'
}

checked=0 failed=()
while IFS= read -r page; do
    while IFS= read -r command; do
        # The words as a shell would split them, quotes removed, nothing run.
        mapfile -d '' words < <(xargs printf '%s\0' <<<"$command")
        selection=() args=() named=
        for ((i = 1; i < ${#words[@]}; i++)); do
            case ${words[i]} in
            --test-dir) args+=(--test-dir "$build"); i=$((i + 1)) ;;
            -R | -L)
                selection+=("${words[i + 1]:-}")
                args+=("${words[i]}" "${words[i + 1]:-}")
                i=$((i + 1)) ;;
            *) args+=("${words[i]}") ;;
            esac
        done
        for tier in ${tiers[@]+"${tiers[@]}"}; do
            [[ " ${selection[*]} " == *"$tier"* ]] && named=yes
        done
        [[ $mode == --except && -n $named ]] && continue
        [[ $mode == --only && -z $named ]] && continue
        checked=$((checked + 1))
        if [[ " ${words[*]} " != *' --no-tests=error '* ]]; then
            failed+=("$page: '$command' lacks --no-tests=error: selecting nothing would pass")
        elif [[ " ${args[*]} " != *' --test-dir '* ]]; then
            failed+=("$page: '$command' names no --test-dir")
        else
            # -N lists and succeeds even when it lists nothing, so the count decides.
            out=$(ctest "${args[@]}" -N 2>&1)
            count=$(sed -n 's/^Total Tests: //p' <<<"$out")
            [[ ${count:-0} -gt 0 ]] ||
                failed+=("$page: '$command' selects no test in $build: $(tail -n 1 <<<"$out")")
        fi
    done < <(commands "$page")
done < <(markdownPages)

pagesVerdict "$checked" "no ctest command found: the pages were not read" \
    "doc-ctest-test: $checked ctest commands, each selects tests in $build" ${failed[@]+"${failed[@]}"}
