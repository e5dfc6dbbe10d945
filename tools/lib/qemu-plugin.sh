#!/usr/bin/env bash
# Builds a TCG plugin for the installed qemu-user. A plugin must be compiled
# against the plugin header of the very QEMU that loads it, and Debian ships
# that header only in QEMU's source package: the header and QEMU's own
# example plugins (tests/plugin/) are unpacked from the source package of the
# installed version once a machine, into the cache (cache.sh); the
# plugin itself, one small file, is compiled on every call.
# Usage: qemu-plugin.sh OUTPUT.so SOURCE.c
#   SOURCE.c  a file of ours, or qemu:PATH for one of QEMU's own
#             (qemu:tests/plugin/insn.c)
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 OUTPUT.so SOURCE.c" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
output=$1 source=$2
"$here/deps.sh" qemu-user libglib2.0-dev dpkg-dev
version=$(dpkg-query -W -f='${source:Version}' qemu-user)
qemu=$(mktemp -d)
trap 'rm -rf "$qemu"' EXIT

# The unpacked files, named by the QEMU version (and this script).
source "$here/cache.sh"
unpack() {
    local state=$CACHE_WORK/apt
    source "$here/debian-sources.sh"
    (cd "$state" && apt-get -qq "${sourceApt[@]}" source --download-only "qemu=$version" >/dev/null)
    tar -xJf "$state"/qemu_*.orig.tar.* -C "$CACHE_ENTRY" --strip-components=1 --wildcards \
        '*/include/qemu/qemu-plugin.h' '*/tests/plugin/*.c'
}
cacheBuild qemu-plugin-source "$qemu/source" "qemu $version" unpack

# Ours are held to the project's warnings; QEMU's own are taken as they are.
warnings=(-Wall -Wextra -Werror)
if [[ $source == qemu:* ]]; then
    source=$qemu/source/${source#qemu:}
    warnings=()
fi
gcc -O2 -shared -fPIC ${warnings[@]+"${warnings[@]}"} -I"$qemu/source/include/qemu" \
    $(pkg-config --cflags glib-2.0) "$source" -o "$output.new"
mv "$output.new" "$output"
