#!/usr/bin/env bash
# Every relative link in the repository's Markdown pages leads somewhere: the
# file or folder exists, and a #fragment names one of the target page's
# headings (as GitHub makes anchors: lower case, punctuation dropped, spaces
# as hyphens). Pages and scripts move; the links must follow them.
# Usage: doc_links_test.sh
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
source tests/tools/pages.sh
export LC_ALL=C.UTF-8

# The text of a page outside its fenced code blocks.
prose() { awk '/^```/ { fence = !fence; next } !fence' "$1"; }
anchors() {
    prose "$1" | sed -n 's/^#\{1,6\} //p' | tr -d '`' | tr '[:upper:]' '[:lower:]' |
        sed 's/[^[:alnum:]_ -]//g; s/ /-/g'
}

links=0 broken=()
while IFS= read -r page; do
    while IFS= read -r link; do
        links=$((links + 1))
        [[ $link =~ ^[a-z]+: ]] && continue
        path=${link%%#*} fragment=
        [[ $link == *'#'* ]] && fragment=${link#*#}
        target=$page
        [[ -n $path ]] && target=$(dirname "$page")/$path
        if [[ ! -e $target ]]; then
            broken+=("$page: $link: no such file")
        elif [[ -n $fragment && $target == *.md ]] && ! anchors "$target" | grep -qxF -- "$fragment"; then
            broken+=("$page: $link: no heading #$fragment")
        fi
    done < <(prose "$page" | grep -o ']([^) ]*)' | sed 's/^](//; s/)$//')
done < <(markdownPages)

pagesVerdict "$links" "no links found: the pages were not read" \
    "doc-links-test: $links links, each leads somewhere" ${broken[@]+"${broken[@]}"}
