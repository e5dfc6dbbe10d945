#!/usr/bin/env bash
# Makes LINK a link to a folder of the machine's shared cache (cache.sh) that
# holds root.tar, a bare Debian root of the release and architecture the
# machine runs (debootstrap's minbase: no compiler, no X, no procps), and an
# empty folder mnt/ for tools/bare.sh to mount its work on. Made once a
# machine, about 3 minutes. Its apt sources are the machine's own (every
# archive, suite and component its deb entries name for its release, as apt
# reads them), so that the root installs from wherever the machine does.
# Usage: bare-root.sh LINK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $# -eq 1 ]] || { echo "usage: $0 LINK" >&2; exit 2; }
source "$here/cache.sh"

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
arch=$(dpkg --print-architecture)
sources=$(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
    awk -v release="$release" '$1 == "deb" && ($3 == release || index($3, release "-") == 1) {
        print "deb", $2, $3, $4 }' | awk '!seen[$0]++')
# The archive that holds the release itself, not its updates or security fixes.
mirror=$(awk -v release="$release" '$3 == release { print $2; exit }' <<<"$sources")
if [[ -z "$release" || -z "$mirror" ]]; then
    echo "bare-root: the machine's apt configuration has no deb entry for its release" \
         "(${release:-unknown})" >&2
    exit 1
fi

makeRoot() {
    local log=$CACHE_WORK/debootstrap.log
    echo "bare-root: making a bare Debian $release root (debootstrap --variant=minbase, about 3 minutes)"
    # In a mount namespace of its own, so that what debootstrap mounts in the
    # root goes with it even when it is killed part-way.
    cacheStep "$log" . unshare --mount --propagation private \
        debootstrap --variant=minbase --arch="$arch" "$release" root "$mirror"
    echo "$sources" >root/etc/apt/sources.list
    rm -rf root/var/cache/apt/archives/*.deb root/var/lib/apt/lists/*_*
    tar -C root -cf "$CACHE_ENTRY/root.tar" .
    mkdir "$CACHE_ENTRY/mnt"
}
# Not the sources' text: the root is the same whichever mirror made it.
cacheBuild bare-root "$1" "$(cacheKey "$release" "$arch")" makeRoot
