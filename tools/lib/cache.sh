# Sourced by every script that builds into the machine's shared cache:
# static-libs.sh, fuzz-libs.sh, qemu-plugin.sh, and the old-ABI layers and
# kernel (../oabi/layer.sh). One rule for all of them:
#
# - The cache is $STOPWATCH_CACHE, by default /var/cache/stopwatch, or
#   ~/.cache/stopwatch for a user who cannot write there.
# - A build is the folder NAME-HASH there, HASH naming its key: the text of
#   the calling script and of this file, and what the caller adds (versions,
#   patches, the compiler), so that a change to any of them builds anew.
# - A build is complete once its stamp (.built, holding the key) exists. It is
#   written last, so a build that was killed is made again from the start.
# - A run holds the build's lock (flock on FOLDER.lock) while it checks and
#   makes it: two runs at once (two checkouts, a test run and a package
#   build) would otherwise both build into one folder, each removing what the
#   other made. The second waits, then finds the build complete.
# - A build is over when every process it started has ended, even one it left
#   running in the background when it failed (BUILD runs under errexit): the
#   run waits for them before it stamps the build or reports its failure, and
#   none of them holds the lock, whose descriptor they are not given.
#
# Defines:
#   cacheBuild NAME LINK KEY BUILD [ARGUMENT...]
#       Makes LINK a link to the complete build, first running BUILD (with the
#       ARGUMENTs) when there is none: in an empty working folder, $CACHE_WORK, with $CACHE_ENTRY the
#       build's own folder (empty), where BUILD leaves its results. The working
#       folder goes when BUILD succeeds and stays, for a look, when it fails.
#       A real folder in LINK's place gives way to the link.
#   cacheKey INPUT...
#       Words for a key: a file as its name and a hash of its content,
#       anything else (a version, say) as it is.
#   cacheStep LOG DIR COMMAND...
#       Runs COMMAND in DIR with its output appended to LOG; when it fails,
#       shows the end of LOG and fails.
cacheBuild() {
    local name=$1 link key=$3
    link=$(realpath -m -s "$2")
    shift 3
    key+=" $(cat "${BASH_SOURCE[0]}" "$0" | sha256sum | cut -c1-16)"
    local cache=${STOPWATCH_CACHE:-/var/cache/stopwatch}
    mkdir -p "$cache" 2>/dev/null && [[ -w "$cache" ]] || cache=${XDG_CACHE_HOME:-$HOME/.cache}/stopwatch
    mkdir -p "$cache"
    local entry lock
    entry="$cache/$name-$(echo "$key" | sha256sum | cut -c1-16)"
    exec {lock}>"$entry.lock"
    if ! flock -n "$lock"; then
        echo "$(basename "$0"): waiting for another run that builds $entry"
        flock "$lock"
    fi
    if [[ ! -f "$entry/.built" || "$(cat "$entry/.built")" != "$key" ]]; then
        rm -rf "$entry" "$entry.work"
        mkdir -p "$entry" "$entry.work"
        # Every process of the build inherits the write end of this pipe, so
        # its reader ends when the last of them has.
        local alive reader status=0
        exec {alive}> >(exec cat >/dev/null {lock}>&-)
        reader=$!
        # Run apart, not under `if`, so that errexit holds within BUILD.
        (exec {lock}>&-; cd "$entry.work" && CACHE_ENTRY=$entry CACHE_WORK=$entry.work "$@") &
        wait $! || status=$?
        exec {alive}>&-
        wait "$reader"
        if [[ $status -ne 0 ]]; then
            echo "$(basename "$0"): building $name failed; its work is in $entry.work" >&2
            exec {lock}>&-
            return 1
        fi
        rm -rf "$entry.work"
        echo "$key" >"$entry/.built"
    fi
    [[ -L "$link" || ! -e "$link" ]] || rm -rf "$link"
    mkdir -p "$(dirname "$link")"
    ln -sfn "$entry" "$link"
    exec {lock}>&-
}

cacheKey() {
    local input
    for input in "$@"; do
        if [[ -f "$input" ]]; then
            printf ' %s=%s' "$(basename "$input")" "$(sha256sum <"$input" | cut -c1-16)"
        else
            printf ' %s' "$input"
        fi
    done
}

cacheStep() {
    local log=$1 dir=$2
    shift 2
    if ! (cd "$dir" && "$@") >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "$(basename "$0"): failed in $dir: $*" >&2
        return 1
    fi
}
