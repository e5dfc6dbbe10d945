# Sourced by the scripts that build the old-ABI root file system one layer at
# a time (musl.sh, libgcc.sh, ...) and its kernel (kernel.sh). Each layer is
# a complete root file system: a copy of the layer below it with its own
# files added, built once into the machine's cache (../lib/cache.sh: the
# folder, the key, the lock and the stamp) and linked to where the caller
# asks. A layer's key holds, beside the calling script's text, the files it
# names (patches, sources of our own), the words it names (source versions),
# the cross compiler's version and the build below, so that a change to any
# of them builds the layer anew, and every layer above it too.
#
# Defines:
#   oabiLayer NAME LINK LOWER BUILD INPUT...
#       LOWER: the layer below (a path, usually a link made by its script), or
#       "" for none. INPUT: a file (hashed by its content) or a word. BUILD: a
#       command run, only when the layer is not built, in an empty working
#       directory with $OABI_ROOT set to the layer (already holding the lower
#       layer) and $OABI_WORK to that working directory; it must leave its
#       results under $OABI_ROOT. Quiet but for one line saying it builds.
#   oabiFetch SOURCE VERSION
#       Unpacks Debian's source package into the working directory (see
#       debian-sources.sh), with apt's private state under $OABI_WORK.
oabiLib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../lib" && pwd)
oabiCross=${OABI_CROSS:-arm-linux-gnueabi-}
# shellcheck source=../lib/cache.sh
source "$oabiLib/cache.sh"

oabiLayer() {
    local name=$1 link=$2 lower=$3 build=$4
    shift 4
    local key
    key="$name $(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-16) $("${oabiCross}gcc" -dumpfullversion)"
    [[ -z "$lower" ]] || key+=" $(basename "$(realpath "$lower")")"
    key+=$(cacheKey "$@")
    cacheBuild "oabi-$name" "$link" "$key" oabiLayerMake "$name" "$lower" "$build"
}

oabiLayerMake() { # NAME LOWER BUILD
    echo "oabi: building $1 into $CACHE_ENTRY"
    if [[ -n "$2" ]]; then
        cp -a "$(realpath "$2")/." "$CACHE_ENTRY"
        rm -f "$CACHE_ENTRY/.built"
    fi
    OABI_ROOT=$CACHE_ENTRY OABI_WORK=$CACHE_WORK "$3"
}

oabiFetch() {
    if ! declare -F fetchSource >/dev/null; then
        local state=$OABI_WORK/source-apt
        # shellcheck source=../lib/debian-sources.sh
        source "$oabiLib/debian-sources.sh"
    fi
    fetchSource "$1" "$2"
}
