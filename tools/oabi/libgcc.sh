#!/usr/bin/env bash
# Makes DIR the old-ABI root file system LOWER (musl.sh) with GCC's runtime
# added to usr/lib: libgcc.a (with the ARM unwinder C++ needs) and the
# crtbegin.o/crtend.o start files, from the default library set of Debian's
# bare-metal compiler gcc-arm-none-eabi, which is ARMv4T code in ARM mode
# without floating-point hardware. The Linux cross compiler's own libgcc is
# ARMv5TE, which the console's ARM920T cannot run.
# Usage: libgcc.sh LOWER DIR
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 LOWER DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
"$here/../deps.sh" gcc-arm-none-eabi
source "$here/layer.sh"

build() {
    local from f
    from=$(dirname "$(arm-none-eabi-gcc -print-libgcc-file-name)")
    for f in libgcc.a crtbegin.o crtend.o; do
        # Every member must say it is ARMv4T code.
        if arm-none-eabi-readelf -A "$from/$f" | grep 'Tag_CPU_arch:' | grep -vqx '  Tag_CPU_arch: v4T'; then
            echo "libgcc: $from/$f holds code for another processor than ARMv4T" >&2
            return 1
        fi
        cp "$from/$f" "$OABI_ROOT/usr/lib/"
    done
    cp /usr/share/doc/gcc-arm-none-eabi/copyright "$OABI_ROOT/licences/libgcc.txt"
    echo "gcc-arm-none-eabi $(dpkg-query -W -f='${Version}' gcc-arm-none-eabi) (Debian source package;" \
         "libgcc.a, crtbegin.o and crtend.o of GCC's runtime, as Debian builds them into its binary" \
         "package of that name)" >>"$OABI_ROOT/sources.txt"
}

oabiLayer libgcc "$2" "$1" build "gcc-arm-none-eabi=$(dpkg-query -W -f='${Version}' gcc-arm-none-eabi)"
