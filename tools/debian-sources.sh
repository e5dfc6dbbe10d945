# Sourced by the scripts that build libraries from Debian's source packages
# (fuzz-libs.sh, static-libs.sh). Sets up apt on a private state in the
# directory $state, with its own source list holding bookworm's deb-src
# entries, so the machine's apt set-up is left as it is, and defines
# fetchSource, which unpacks one source package into the working directory.
# The caller removes $state when done.
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts"
: >"$state/status"
cat >"$state/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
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
