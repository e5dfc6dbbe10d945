# Sourced by the scripts that build libraries into the machine's shared cache
# (fuzz-libs.sh, static-libs.sh), with $name (the kind of build), $wanted
# (what names this build: a change to it builds anew) and $link (the folder
# that is to lead to the build) set. The cache is $STOPWATCH_CACHE, by
# default /var/cache/stopwatch, or ~/.cache/stopwatch for a user who cannot
# write there. Sets $prefix, the build's own folder there, and $stamp, the
# file the caller writes $wanted into once the build is complete; defines
# useBuild, which makes $link a link to $prefix. When the build is already
# complete, links it and ends the caller.
#
# The caller holds a lock on its build (flock on $prefix.lock) until it
# exits: two runs at once (two checkouts, a test run and a package build)
# would otherwise both build into the same folder, each removing what the
# other made. The second waits, then finds the build complete.
cache=${STOPWATCH_CACHE:-/var/cache/stopwatch}
mkdir -p "$cache" 2>/dev/null && [[ -w "$cache" ]] || cache=${XDG_CACHE_HOME:-$HOME/.cache}/stopwatch
mkdir -p "$cache"
prefix="$cache/$name-$(echo "$wanted" | sha256sum | cut -c1-16)"
stamp="$prefix/.built"
useBuild() {
    [[ -L "$link" || ! -e "$link" ]] || rm -rf "$link"
    mkdir -p "$(dirname "$link")"
    ln -sfn "$prefix" "$link"
}
exec {cacheLock}>"$prefix.lock"
if ! flock -n "$cacheLock"; then
    echo "$(basename "$0"): waiting for another run that builds $prefix"
    flock "$cacheLock"
fi
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
    useBuild
    exit 0
fi
