# Sourced by the tests of the repository's Markdown pages, which run from the
# repository's root.
#   markdownPages
#       The pages, one a line, sorted, leaving out .git, build folders and dist/.
#   pagesVerdict FOUND NONE-LINE PASS-LINE [FAILURE...]
#       Prints each FAILURE and exits 1; else exits 1 on FOUND 0 (the pages
#       were not read: NONE-LINE), and prints PASS-LINE.
markdownPages() {
    find . \( -name '.git' -o -name 'build*' -o -name dist \) -prune -o -name '*.md' -print | sort
}
pagesVerdict() {
    local found=$1 none=$2 pass=$3
    shift 3
    if (($#)); then
        printf 'FAIL: %s\n' "$@"
        exit 1
    fi
    ((found > 0)) || { echo "FAIL: $none"; exit 1; }
    echo "$pass"
}
