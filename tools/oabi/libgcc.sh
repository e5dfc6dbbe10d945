#!/usr/bin/env bash
# Makes DIR the old-ABI root file system LOWER (musl.sh) with GCC's runtime
# added to usr/lib: libgcc.a (with the ARM unwinder C++ needs) and the
# crtbegin.o/crtend.o start files, from the default library set of Debian's
# bare-metal compiler gcc-arm-none-eabi, which is ARMv4T code in ARM mode
# without floating-point hardware. The Linux cross compiler's own libgcc is
# ARMv5TE, which the console's ARM920T cannot run. Its licence, in
# licences/libgcc.txt, is GCC's runtime licence as GCC's copyright file in
# Debian gives it (the cross compiler's libgcc-s1-armel-cross has it): the
# bare-metal compiler's own copyright file is a note on its packaging.
# Usage: libgcc.sh LOWER DIR
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 LOWER DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
"$here/../lib/deps.sh" gcc-arm-none-eabi libgcc-s1-armel-cross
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
    licence >"$OABI_ROOT/licences/libgcc.txt"
    echo "gcc-arm-none-eabi $(dpkg-query -W -f='${Version}' gcc-arm-none-eabi) (Debian source package;" \
         "libgcc.a, crtbegin.o and crtend.o of GCC's runtime, as Debian builds them into its binary" \
         "package of that name)" >>"$OABI_ROOT/sources.txt"
}

# What is linked in, then the licence's own words: which of GCC's libraries
# it covers, and the exception; the GPL 3 itself is GPL-3.txt beside it.
licence() {
    local copyright=/usr/share/doc/libgcc-s1-armel-cross/copyright exception
    # The paragraph with its list of libraries, then the exception.
    exception=$(awk '/^The following runtime libraries are licensed/ { part = 1 }
                     part == 1 && /^ - / { listed = 1 }
                     part == 1 && listed && /^$/ { part = 0; print "" }
                     /^GCC RUNTIME LIBRARY EXCEPTION$/ { part = 2 }
                     part { print }
                     part == 2 && /requirements of the license of GCC\./ { exit }' "$copyright")
    if ! grep -q '^GCC RUNTIME LIBRARY EXCEPTION$' <<<"$exception"; then
        echo "libgcc: $copyright does not give the GCC Runtime Library Exception" >&2
        return 1
    fi
    cat <<EOF
libgcc.a (with the ARM unwinder), crtbegin.o and crtend.o of GCC's runtime
are linked into the stopwatch, as Debian's gcc-arm-none-eabi
$(dpkg-query -W -f='${Version}' gcc-arm-none-eabi) builds them. They are under the GNU General Public
License version 3 or later (GPL-3.txt) with the GCC Runtime Library
Exception version 3.1, in the words of GCC's copyright file in Debian
(libgcc-s1-armel-cross $(dpkg-query -W -f='${Version}' libgcc-s1-armel-cross)):

$exception
EOF
}

oabiLayer libgcc "$2" "$1" build "gcc-arm-none-eabi=$(dpkg-query -W -f='${Version}' gcc-arm-none-eabi)" \
    "libgcc-s1-armel-cross=$(dpkg-query -W -f='${Version}' libgcc-s1-armel-cross)"
