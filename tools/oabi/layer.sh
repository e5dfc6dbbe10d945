# Sourced by the scripts that build the old-ABI root file system one layer at
# a time (musl.sh, libgcc.sh, ...). Each layer is a complete root file system:
# a copy of the layer below it with its own files added, built once into a
# cache entry $cache/oabi-NAME-KEY and linked to where the caller asks. KEY
# hashes everything the layer is made from: this file, the calling script,
# the files it names (patches, sources of our own), the words it names
# (source versions), the cross compiler's version and the key of the layer
# below, so a change to any of them builds the layer anew, and every layer
# above it too.
#
# While an entry is being built it is locked (flock on ENTRY.lock): a second
# run waits, then finds it complete and uses it. An entry is complete only
# once its .complete file exists, written last, so one whose build was killed
# is built again from the start.
#
# Defines:
#   oabiLayer NAME LINK LOWER BUILD INPUT...
#       LOWER: the layer below (a path, usually a link made by its script), or
#       "" for none. INPUT: a file (hashed by its content) or a word. BUILD: a
#       command run, only when the entry is not complete, in an empty working
#       directory with $OABI_ROOT set to the entry (already holding the lower
#       layer) and $OABI_WORK to that working directory; it must leave its
#       results under $OABI_ROOT. Quiet but for one line saying it builds.
#   oabiStep LOG DIR COMMAND...
#       Runs COMMAND in DIR with its output appended to LOG; on failure shows
#       the end of LOG and fails.
#   oabiFetch SOURCE VERSION
#       Unpacks Debian's source package into the working directory (see
#       debian-sources.sh), with apt's private state under $OABI_WORK.
oabiTools=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
oabiCross=${OABI_CROSS:-arm-linux-gnueabi-}

oabiLayer() {
    local name=$1 link lower=$3 build=$4
    link=$(realpath -m -s "$2")
    shift 4
    local wanted input
    wanted="$name $(cat "${BASH_SOURCE[0]}" "$0" | sha256sum | cut -c1-16)"
    wanted+=" $("${oabiCross}gcc" -dumpfullversion)"
    [[ -z "$lower" ]] || wanted+=" $(basename "$(realpath "$lower")")"
    for input in "$@"; do
        if [[ -f "$input" ]]; then
            wanted+=" $(basename "$input")=$(sha256sum <"$input" | cut -c1-16)"
        else
            wanted+=" $input"
        fi
    done
    local cache=${STOPWATCH_CACHE:-/var/cache/stopwatch}
    mkdir -p "$cache" 2>/dev/null && [[ -w "$cache" ]] || cache=${XDG_CACHE_HOME:-$HOME/.cache}/stopwatch
    mkdir -p "$cache"
    local entry
    entry="$cache/oabi-$name-$(echo "$wanted" | sha256sum | cut -c1-16)"
    local lock
    exec {lock}>"$entry.lock"
    flock "$lock"
    if [[ ! -f "$entry/.complete" ]]; then
        echo "oabi: building $name into $entry"
        rm -rf "$entry" "$entry.work"
        mkdir -p "$entry.work"
        if [[ -n "$lower" ]]; then
            cp -a "$(realpath "$lower")" "$entry"
            rm -f "$entry/.complete"
        else
            mkdir -p "$entry"
        fi
        # Run apart, not under `if`, so that errexit holds within BUILD.
        (cd "$entry.work" && OABI_ROOT=$entry OABI_WORK=$entry.work "$build") &
        if ! wait $!; then
            echo "oabi: building $name failed; its work is in $entry.work" >&2
            exec {lock}>&-
            return 1
        fi
        rm -rf "$entry.work"
        echo "$wanted" >"$entry/.complete"
    fi
    exec {lock}>&-
    [[ -L "$link" || ! -e "$link" ]] || rm -rf "$link"
    mkdir -p "$(dirname "$link")"
    ln -sfn "$entry" "$link"
}

oabiStep() {
    local log=$1 dir=$2
    shift 2
    if ! (cd "$dir" && "$@") >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "oabi: failed in $dir: $*" >&2
        return 1
    fi
}

oabiFetch() {
    if ! declare -F fetchSource >/dev/null; then
        local state=$OABI_WORK/source-apt
        # shellcheck source=../debian-sources.sh
        source "$oabiTools/debian-sources.sh"
    fi
    fetchSource "$1" "$2"
}
