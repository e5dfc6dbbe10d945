# Sourced by the scripts that build libraries from Debian's source packages
# (fuzz-libs.sh, static-libs.sh). Sets up apt on a private state in the
# directory $state, with its own source list, so the machine's apt set-up is
# left as it is, and defines fetchSource, which unpacks one source package
# into the working directory. The caller removes $state when done.
#
# The source list is made from the machine's own: a deb-src entry for each
# archive, suite and component its deb entries name for the Debian release it
# runs (as apt itself reads them, from sources.list or sources.list.d, in the
# one-line or the deb822 format), so that the sources come from wherever the
# machine gets its packages, a local mirror included. They keep the machine's
# order: where two archives list the same version, apt fetches it from the
# first, and the security archive lists versions whose files it does not
# hold.
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts"
: >"$state/status"
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
apt-get indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
    awk -v release="$release" '$1 == "deb" && ($3 == release || index($3, release "-") == 1) {
        print "deb-src", $2, $3, $4 }' | awk '!seen[$0]++' >"$state/sources.list"
if [[ -z "$release" || ! -s "$state/sources.list" ]]; then
    echo "$(basename "$0"): the machine's apt configuration has no deb entry for its release" \
         "(${release:-unknown}) to take the sources from" >&2
    exit 1
fi
sourceApt=(-o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts="$state/parts"
           -o Dir::State::Lists="$state/lists" -o Dir::State::status="$state/status"
           -o Dir::Cache="$state/cache" -o Debug::NoLocking=1 -o Acquire::Languages=none)
# apt's download sandbox user cannot write into a root-owned work tree.
[[ $(id -u) -eq 0 ]] && sourceApt+=(-o APT::Sandbox::User=root)
apt-get -qq "${sourceApt[@]}" update

# Unpacks SOURCE at VERSION if the archive has it, else the newest of the same
# upstream release that can be fetched (said on standard error).
fetchSource() { # SOURCE VERSION
    local upstream=${2#*:}
    upstream=${upstream%-*}
    local candidates version
    candidates=$(apt-cache "${sourceApt[@]}" showsrc "$1" | sed -n 's/^Version: //p' |
                 { grep -F -- "$upstream-" || true; } | sort -rV)
    for version in "$2" $candidates; do
        if apt-get -qq "${sourceApt[@]}" source "$1=$version" >/dev/null 2>&1; then
            [[ "$version" == "$2" ]] ||
                echo "$(basename "$0"): $1 $2 cannot be fetched; building $version" >&2
            return
        fi
    done
    echo "$(basename "$0"): no source of $1 $upstream could be fetched" >&2
    exit 1
}
