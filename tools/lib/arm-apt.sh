# Sourced by the scripts that unpack Debian ARM packages without installing
# them (arm-sysroot.sh, static-libs.sh, tests/device/guest-packages.sh). Sets
# up apt on a private state in the directory $state (package lists for one
# architecture only: $aptArch, armhf unless the caller sets it; no dpkg
# database), so the machine's apt set-up is left as it is and neither root nor
# `dpkg --add-architecture` is needed, and defines the command array `apt`
# that uses it. The caller removes $state when done.
mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
: >"$state/status"
apt=(apt-get -qq
     -o APT::Architecture="${aptArch:-armhf}" -o APT::Architectures::="${aptArch:-armhf}"
     -o Dir::State::Lists="$state/lists" -o Dir::State::status="$state/status"
     -o Dir::Cache="$state/cache" -o Debug::NoLocking=1 -o Acquire::Languages=none)
# apt's download sandbox user cannot write into a root-owned work tree.
[[ $(id -u) -eq 0 ]] && apt+=(-o APT::Sandbox::User=root)
"${apt[@]}" update
