#!/usr/bin/env bash
# Makes the packages a handheld owner copies to the SD card:
# dist/stopwatch-armel.zip and dist/stopwatch-armhf.zip for handhelds with
# Linux 3.2 or later, and dist/stopwatch-oabi.zip for the console's stock
# firmware (Linux 2.4, old ARM ABI, ARMv4T), installing what is missing
# first. Each holds one folder, stopwatch/, with the program linked
# statically (no shared library needed on the handheld), stopwatch.gpe that
# the menu starts, data/numbers.png, a README for the owner, the licences of
# what is linked in, and SOURCE.txt: where the source of everything inside is
# and how to rebuild or relink it. Beside each zip, its relink kit
# dist/stopwatch-ARCH-relink.tar.gz: the program's object files, the static
# libraries and headers it was linked with, and its exact link line as a
# script (tools/package/RELINK.txt), so that an owner can relink it with
# changed libraries, as the LGPL asks.
# Usage: package.sh [armel|armhf|oabi]...   (all three when none is named)
#
# The static libraries are built once a machine (static-libs.sh, and
# oabi/sysroot.sh with the C library and C++ runtime too); the program
# is built in build-package/ARCH/, with the frame driver the ARM instruction
# counts use (bench/arm_instructions.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(armel armhf oabi)
source tools/lib/packages.sh
tools/lib/deps.sh "${packagePackages[@]}"

source tools/lib/cross-source.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# What differs between the packages: the cross compiler's prefix, the
# toolchain file, and the script that makes the libraries. Over glibc, the C
# library and the C++ runtime are the cross compiler's; the old-ABI root file
# system has its own, with their licences and sources listed beside the
# other libraries'.
flavour() { # ARCH
    case $1 in
        armel) triplet=arm-linux-gnueabi toolchain=arm-linux-gnueabihf libraries=(tools/lib/static-libs.sh armel) ;;
        armhf) triplet=arm-linux-gnueabihf toolchain=arm-linux-gnueabihf libraries=(tools/lib/static-libs.sh armhf) ;;
        oabi) triplet=arm-linux-gnueabi toolchain=arm-oabi libraries=(tools/oabi/sysroot.sh libs) ;;
        *) echo "usage: $0 [armel|armhf|oabi]..." >&2; exit 2 ;;
    esac
}

package() { # ARCH
    local arch=$1 triplet toolchain libraries
    flavour "$arch"
    local build=build-package/$arch
    "${libraries[@]}" "$build/libs"
    if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
                 --toolchain "cmake/$toolchain.cmake" \
                 -DSTOPWATCH_CROSS_PREFIX="$triplet-" -DCMAKE_SYSROOT="$root/$build/libs" \
                 -DSTOPWATCH_STATIC=ON -DSTOPWATCH_BENCH=ON &&
           cmake --build "$build" -j "$(nproc)" --target stopwatch frame_driver; } >"$log" 2>&1; then
        cat "$log"
        exit 1
    fi

    local folder=$build/zip/stopwatch
    rm -rf "$build/zip"
    mkdir -p "$folder/data" "$folder/licences"
    "$triplet-strip" -o "$folder/stopwatch" "$build/stopwatch"
    cp tools/package/stopwatch.gpe tools/package/README.txt "$folder/"
    cp data/numbers.png "$folder/data/"
    cp "$build"/libs/licences/* "$folder/licences/"
    [[ $arch == oabi ]] || glibcRuntimeLicences "$arch" "$folder/licences"
    cp /usr/share/common-licenses/LGPL-2.1 "$folder/licences/LGPL-2.1.txt"
    cp /usr/share/common-licenses/GPL-3 "$folder/licences/GPL-3.txt"
    sourceNote "$arch" "$triplet" "$build/libs/sources.txt" >"$folder/SOURCE.txt"

    relinkKit "$arch" "$triplet" "$build"

    # The same contents make the same zip and kit, which are left untouched,
    # so that what is made from them is not made again: every file dated as
    # the program, in a fixed order, without owners.
    find "$build/zip" -exec touch -h -r "$build/stopwatch" {} +
    mkdir -p dist
    (cd "$build/zip" && find stopwatch | LC_ALL=C sort | zip -qX -@ "$root/dist/stopwatch-$arch.zip.new")
    (cd "$build/zip" && find "stopwatch-$arch-relink" | LC_ALL=C sort |
         tar -c --no-recursion --owner=0 --group=0 --numeric-owner -T - | gzip -9n \
         >"$root/dist/stopwatch-$arch-relink.tar.gz.new")
    local made
    for made in "dist/stopwatch-$arch.zip" "dist/stopwatch-$arch-relink.tar.gz"; do
        if cmp -s "$made.new" "$made"; then
            rm "$made.new"
        else
            mv "$made.new" "$made"
        fi
        echo "package: $made"
    done
}

# Over glibc, the licences of the C library and the C++ runtime, which come
# with the cross compiler. Debian's copyright file of the C library opens
# with the release it was first written for, not the one linked in.
glibcRuntimeLicences() { # ARCH FOLDER
    { echo "The GNU C library $(dpkg-query -W -f='${Version}' "libc6-$1-cross" | sed 's/-.*//')," \
           "as linked into the stopwatch from Debian's libc6-$1-cross. Debian's copyright"
      echo "file for it follows."
      echo
      cat "/usr/share/doc/libc6-$1-cross/copyright"; } >"$2/glibc.txt"
    cp "/usr/share/doc/libstdc++6-$1-cross/copyright" "$2/gcc-runtime.txt"
}

# The relink kit, in build-package/ARCH/zip/stopwatch-ARCH-relink: the link
# line is CMake's own for the program, with the kit's objects in place of the
# build's and its libs/ folder (or the one given to relink.sh) in place of
# the sysroot, however CMake names it. The objects keep their debugging
# sections: the linker's build id, which stays in the stripped program, is
# made from them too.
relinkKit() { # ARCH TRIPLET BUILD
    local arch=$1 triplet=$2 build=$3
    local kit=$build/zip/stopwatch-$arch-relink
    mkdir -p "$kit/objects" "$kit/libs/usr"
    cp "$build/CMakeFiles/stopwatch.dir/app/main.cpp.o" "$kit/objects/main.o"
    cp "$build/libstopwatch_core.a" "$kit/objects/"
    cp -RL "$build/libs/usr/include" "$build/libs/usr/lib" "$kit/libs/usr/"
    cp -RL "$build/libs/licences" "$build/libs/sources.txt" "$kit/libs/"
    # What the kit's libraries were made with that the repository has: the
    # stand-in loaders in armel's and armhf's SDL_image; for the old ABI, the
    # compiler's settings, which keep it to the kit's C library and runtime,
    # and in source/ the changed sources the libraries were built from (taken
    # from the tree as the layers were: the cache key of each holds them) and
    # the script that builds SDL again with the console's joystick driver.
    case $arch in
        armel|armhf) cp tools/package/img_unsupported.c "$kit/" ;;
        oabi)
            cp tools/oabi/gcc.specs "$kit/"
            mkdir -p "$kit/source/sdl"
            cp tools/oabi/sdl/* "$kit/source/sdl/"
            cp tools/oabi/musl-oabi.patch tools/oabi/img_png.c tools/oabi/atomic_single.c "$kit/source/"
            CONFIGURE=$(cat "$build/libs/sdl-configure.txt") \
                awk '{ at = index($0, "@CONFIGURE@") }
                     at { $0 = substr($0, 1, at - 1) ENVIRON["CONFIGURE"] substr($0, at + 11) } { print }' \
                tools/package/build-sdl.sh \
                >"$kit/source/build-sdl.sh"
            chmod +x "$kit/source/build-sdl.sh" ;;
    esac
    cp tools/package/RELINK.txt "$kit/README.txt"
    local sysroot libsDir link
    sysroot=$root/$build/libs
    libsDir=$(realpath "$sysroot")
    link=$(sed -e "s|^[^ ]*/\($triplet-g++\) |\1 |" \
               -e "s|CMakeFiles/stopwatch.dir/app/main.cpp.o|objects/main.o|" \
               -e "s| libstopwatch_core.a | objects/libstopwatch_core.a |" \
               -e "s|-specs=$root/tools/oabi/gcc.specs|-specs=\"\$kit\"/gcc.specs|" \
               -e "s|$sysroot|\"\$libs\"|g" -e "s|$libsDir|\"\$libs\"|g" \
               -e "s| libs/| \"\$libs\"/|g" \
               "$build/CMakeFiles/stopwatch.dir/link.txt")
    # The sysroot is inside the build, so CMake may name its libraries
    # relative to it: none of those may be left.
    if grep -q "$root\|CMakeFiles\| libs/" <<<"$link"; then
        echo "package: the link line still names the build: $link" >&2
        exit 1
    fi
    LINK=$link awk '$0 == "@LINK@" { print ENVIRON["LINK"]; next } { print }' tools/package/relink.sh \
        >"$kit/relink.sh"
    chmod +x "$kit/relink.sh"
}

# What SOURCE.txt says that differs between the flavours: over glibc, the
# lines of the C library and C++ runtime, which come with the cross compiler,
# and the table of licences; the old-ABI libraries list their own.
runtimeSources() { # ARCH
    [[ $1 == oabi ]] && return
    crossSource glibc "the GNU C library" "libc6-$1-cross"
    crossSource gcc-12 "GCC's C++ runtime" "libstdc++6-$1-cross"
}
licenceTable() { # ARCH
    echo "  SDL 1.2              GNU LGPL 2.1 (SDL-1.2.txt, LGPL-2.1.txt)"
    case $1 in
        armel|armhf)
            echo "  the GNU C library    GNU LGPL 2.1 (glibc.txt, LGPL-2.1.txt)"
            echo "  SDL_image 1.2        zlib licence for its code (SDL_image-1.2.txt)" ;;
        oabi) echo "  musl                 MIT licence (musl.txt)" ;;
    esac
    echo "  zlib                 zlib licence (zlib.txt)"
    echo "  libpng               libpng licence (libpng.txt)"
    echo "  GCC's C++ runtime    GPL 3 with the GCC Runtime Library Exception"
    case $1 in
        armel|armhf) echo "                       (gcc-runtime.txt, GPL-3.txt)" ;;
        oabi) echo "  and libgcc           (gcc-runtime.txt, libgcc.txt, GPL-3.txt)" ;;
    esac
}
# What the repository adds to or changes in Debian's source.
ownChanges() { # ARCH
    case $1 in
        armel|armhf) cat <<EOF
SDL_image's static library is Debian's own, with its JPEG, TIFF and WebP
loaders replaced by the entry points SDL_image has when built without those
formats (img_unsupported.c in the relink kit).
EOF
        ;;
        oabi) cat <<EOF
Parts of these libraries are the stopwatch repository's own, and the relink
kit holds them in its folder source/: musl carries a change for Linux 2.4's
old ARM ABI (source/musl-oabi.patch); SDL's Linux joystick driver is
replaced by a driver for the console's GPIO buttons (source/sdl/); SDL_image
is not linked in at all: its two PNG entry points come from the stopwatch's
own loader over libpng (source/img_png.c); and GCC's C++ runtime takes the
atomic operations ARMv4T has no instruction for from source/atomic_single.c.
source/build-sdl.sh builds SDL as it is linked in: Debian's source of SDL
with source/sdl/ in place of its Linux joystick driver, configured as it
was, for the console's core over the kit's C library. The kit's README.txt
says how.
EOF
        ;;
    esac
}
# The compiler that relinking needs.
relinkCompiler() { # ARCH TRIPLET
    echo "Debian 12's cross compiler ($2-g++, package g++-$2)"
    [[ $1 != oabi ]] || echo "kept to the kit's own C library and runtime by its gcc.specs"
}

# What the LGPL asks of a statically linked program: the complete source of
# the libraries, and the means to relink the program with changed ones.
sourceNote() { # ARCH TRIPLET SOURCES-LIST
    local commit
    commit=$(git -C "$root" rev-parse HEAD 2>/dev/null || echo unknown)
    git -C "$root" diff --quiet HEAD 2>/dev/null || commit+=" with local changes"
    cat <<EOF
Where the source is, and how to relink or rebuild this program
==============================================================

Linked into the program ($1), from Debian 12 (bookworm), each named by its
Debian source package and version:
$({ cat "$3"; runtimeSources "$1"; } | sed 's/^/  /')

Licences, in licences/:
$(licenceTable "$1")

The source
----------
The complete source of each is Debian's source package of that name and
version, in Debian's archive: "apt-get source NAME=VERSION" fetches it on a
Debian system whose apt has deb-src entries; Debian's snapshot archive keeps
the versions the current archive no longer has.
$(ownChanges "$1")

Relinking with changed libraries
--------------------------------
stopwatch-$1-relink.tar.gz, which comes with this zip, holds what relinking
needs: the program's own object files, the static libraries it was linked
with and their headers, and the exact link line as a script, relink.sh. With
$(relinkCompiler "$1" "$2"),
build the changed library, put it in place of its namesake in a copy of the
kit's libs/ folder, run "sh relink.sh THAT-FOLDER", and copy the stopwatch it
writes over the program in this folder. The kit's README.txt says it step by
step.

Rebuilding everything
---------------------
The program is built from the stopwatch's source repository, commit
$commit, by its script tools/package.sh, which fetches these source
packages, builds the libraries (${libraries[0]}), links the program,
and makes this package and its relink kit.
EOF
}

for arch in "${arches[@]}"; do
    package "$arch"
done
