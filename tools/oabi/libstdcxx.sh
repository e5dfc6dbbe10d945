#!/usr/bin/env bash
# Makes DIR the old-ABI root file system LOWER (libgcc.sh) with GCC's C++
# runtime added: libstdc++.a and libsupc++.a under usr/lib, its headers under
# usr/include/c++/12 (where gcc.specs points g++), built from the GCC source
# in Debian's gcc-12 source package at the version the machine's compilers
# come from.
# Usage: libstdcxx.sh LOWER DIR
#
# Only libstdc++-v3 is built, over musl, and only the parts of GCC's source
# tree it reads are unpacked. It is static, single-threaded (the program
# starts no thread, and Linux 2.4's threads are not what GCC's thread layer
# expects), with the generic locale (musl has no glibc locale internals) and
# without termination messages, precompiled headers or translations.
# atomic_single.c goes into libstdc++.a: ARMv4T has no atomic instruction,
# and GCC calls out for C++ atomics.
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 LOWER DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/layer.sh"
source "$here/cross.sh"

# The machine's GCC release: its g++ pulls in gcc-12-base from the same source.
version=$(dpkg-query -W -f='${source:Version}' gcc-12-base)
upstream=${version%-*}
host=arm-linux-musleabi

build() {
    local log=$OABI_WORK/libstdcxx.log
    oabiFetch gcc-12 "$version" 2>>"$log"
    local top=gcc-12-$upstream src=gcc-12-$upstream/gcc-$upstream
    # GCC's whole tree is ten times what libstdc++ reads: its own directory
    # without its tests' cases and manuals, the thread and unwinder headers of libgcc,
    # the demangler from libiberty, and the shared build scripts.
    local wanted=(libstdc++-v3 libgcc include config gcc/{BASE-VER,DATESTAMP,DEV-PHASE}
                  libiberty/cp-demangle.c
                  libiberty/cp-demangle.h config.guess config.sub install-sh ltmain.sh missing
                  mkinstalldirs move-if-change config-ml.in libtool-ldflags depcomp compile
                  libtool.m4 ltoptions.m4 ltsugar.m4 ltversion.m4 lt~obsolete.m4 multilib.am)
    cacheStep "$log" "$top" tar xJf "gcc-$upstream-dfsg.tar.xz" \
        --exclude="gcc-$upstream/libstdc++-v3/"{'testsuite/[0-9]*',doc/html,doc/xml} \
        "${wanted[@]/#/gcc-$upstream/}"

    oabiCompilers "$OABI_ROOT"
    mkdir build
    cacheStep "$log" build "../$src/libstdc++-v3/configure" --host="$host" \
        --build="$(gcc -dumpmachine)" --prefix=/usr --with-gxx-include-dir=/usr/include/c++/12 \
        --disable-shared --enable-static --disable-multilib --disable-nls \
        --disable-libstdcxx-pch --disable-libstdcxx-verbose --disable-libstdcxx-threads \
        --disable-libstdcxx-filesystem-ts --disable-libstdcxx-backtrace --enable-clocale=generic \
        --disable-tls --disable-linux-futex CFLAGS=-O2 CXXFLAGS=-O2
    # GCC's thread model comes from the compiler (posix for the Linux one);
    # the single-threaded one replaces it before anything is compiled.
    sed -i 's/^thread_header = .*/thread_header = gthr-single.h/' build/Makefile build/*/Makefile
    rm "build/include/$host/bits/gthr-default.h"
    cacheStep "$log" build make -j2
    cacheStep "$log" build make install DESTDIR="$OABI_ROOT"
    rm -f "$OABI_ROOT"/usr/lib/*.la "$OABI_ROOT"/usr/lib/libstdc++.a-gdb.py
    rm -rf "$OABI_ROOT/usr/share/gcc-$upstream"

    $CC -O2 -Wall -Wextra -Werror -c "$here/atomic_single.c" -o atomic_single.o
    $AR rs "$OABI_ROOT/usr/lib/libstdc++.a" atomic_single.o

    cp "$top/debian/copyright" "$OABI_ROOT/licences/gcc-runtime.txt"
    echo "gcc-12 $(sed -n 's/^Version: //p' gcc-12_*.dsc) (Debian source package; its libstdc++," \
         "built single-threaded over musl)" \
         >>"$OABI_ROOT/sources.txt"
}

oabiLayer libstdcxx "$2" "$1" build "$here/cross.sh" "$here/gcc.specs" \
    "$here/atomic_single.c" "gcc-12=$version"
