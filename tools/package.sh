#!/usr/bin/env bash
# Makes the packages a handheld owner copies to the SD card:
# dist/stopwatch-armel.zip and dist/stopwatch-armhf.zip for devices with
# Linux 3.2 or later, and dist/stopwatch-oabi.zip for the console's stock
# firmware (Linux 2.4, old ARM ABI, ARMv4T), installing what is missing first. Each holds one folder, stopwatch/, with the program linked
# statically (no shared library needed on the handheld), stopwatch.gpe that
# the menu starts, data/numbers.png, a README for the owner, the licences of
# what is linked in, and SOURCE.txt: where the source of everything inside is
# and how to rebuild it.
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
tools/deps.sh g++-arm-linux-gnueabi g++-arm-linux-gnueabihf dpkg-dev zip

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# What differs between the packages: the cross compiler's prefix, the
# toolchain file, the script that makes the libraries, and what of the C
# library and C++ runtime goes into licences/ and SOURCE.txt besides what
# that script put into the libraries' folder.
flavour() { # ARCH
    case $1 in
        armel) triplet=arm-linux-gnueabi toolchain=arm-linux-gnueabihf libraries=(tools/static-libs.sh armel) ;;
        armhf) triplet=arm-linux-gnueabihf toolchain=arm-linux-gnueabihf libraries=(tools/static-libs.sh armhf) ;;
        oabi) triplet=arm-linux-gnueabi toolchain=arm-oabi libraries=(tools/oabi/sysroot.sh libs) ;;
        *) echo "usage: $0 [armel|armhf|oabi]..." >&2; exit 2 ;;
    esac
}
runtimeLicences() { # ARCH FOLDER
    case $1 in
        armel|armhf)
            cp "/usr/share/doc/libc6-$1-cross/copyright" "$2/glibc.txt"
            cp "/usr/share/doc/libstdc++6-$1-cross/copyright" "$2/gcc-runtime.txt" ;;
        # musl's, libgcc's and the runtime exception come with the libraries.
        oabi) ;;
    esac
}
runtimeSources() { # ARCH: SOURCE.txt's lines for what the libraries' list leaves out
    case $1 in
        armel|armhf)
            dpkg-query -W -f='  ${Package} ${Version} (Debian source package ${source:Package} ${source:Version})\n' \
                "libc6-$1-cross" "libstdc++6-$1-cross"
            echo "    (the GNU C library and GCC's C++ runtime, from Debian's cross compiler)" ;;
        oabi) echo "    (musl, GCC's runtime and libstdc++ built for the old ABI by tools/oabi/)" ;;
    esac
}
ownChanges() { # ARCH: SOURCE.txt's words on what the repository changes or adds
    case $1 in
        armel|armhf) echo "SDL_image's static library is
Debian's own, with its JPEG, TIFF and WebP loaders replaced by the entry
points SDL_image has when built without them
(tools/package/img_unsupported.c in the repository)." ;;
        oabi) echo "musl carries the repository's change for
Linux 2.4's old ARM ABI (tools/oabi/musl-oabi.patch). SDL's Linux joystick
driver is replaced by the repository's driver for the console's GPIO buttons
(tools/oabi/sdl/). SDL_image is not linked in: its two PNG entry points come
from the repository's loader over libpng (tools/oabi/img_png.c), built with
SDL_image's header only." ;;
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
    runtimeLicences "$arch" "$folder/licences"
    cp /usr/share/common-licenses/LGPL-2.1 "$folder/licences/LGPL-2.1.txt"
    cp /usr/share/common-licenses/GPL-3 "$folder/licences/GPL-3.txt"
    sourceNote "$arch" "$triplet-" "$build/libs/sources.txt" >"$folder/SOURCE.txt"

    # The same contents make the same zip, which is left untouched, so that
    # what is made from it is not made again: every file dated as the
    # program, in a fixed order, without owners.
    find "$folder" -exec touch -h -r "$build/stopwatch" {} +
    mkdir -p dist
    local zip=dist/stopwatch-$arch.zip
    rm -f "$zip.new"
    (cd "$build/zip" && find stopwatch | LC_ALL=C sort | zip -qX -@ "$root/$zip.new")
    if cmp -s "$zip.new" "$zip"; then
        rm "$zip.new"
    else
        mv "$zip.new" "$zip"
    fi
    echo "package: dist/stopwatch-$arch.zip"
}

# What the LGPL asks of a statically linked program: the complete source of
# the libraries, and the means to relink the program with changed ones.
sourceNote() { # ARCH CROSS-PREFIX SOURCES-LIST
    local commit
    commit=$(git -C "$root" rev-parse HEAD 2>/dev/null || echo unknown)
    git -C "$root" diff --quiet HEAD 2>/dev/null || commit+=" with local changes"
    cat <<EOF
Where the source is, and how to rebuild this program
=====================================================

The program is built from the stopwatch's source repository, commit
$commit, by its script tools/package.sh, which also builds this package.

Linked into the program ($1), from Debian 12 (bookworm):
$(sed 's/^/  /' "$3")
$(runtimeSources "$1")

The complete source of each Debian package is in Debian's archive
(https://deb.debian.org/debian, "apt-get source NAME=VERSION"; older
versions at https://snapshot.debian.org). $(ownChanges "$1")

To rebuild the package on Debian 12 from the repository:

    tools/package.sh $1

It fetches these source packages, builds the libraries (${libraries[0]}),
links the program and writes dist/stopwatch-$1.zip. To relink the program
with changed libraries (the right the LGPL gives for the libraries under it):
copy build-package/$1/libs, the libraries, headers and pkg-config files
${libraries[0]} made, to a folder of your own, change the libraries
there, and build the program in a new build directory:

    cmake -S . -B build-relink --toolchain cmake/$toolchain.cmake \\
          -DSTOPWATCH_CROSS_PREFIX=$2 -DCMAKE_SYSROOT=/your/folder \\
          -DSTOPWATCH_STATIC=ON -DBUILD_TESTING=OFF
    cmake --build build-relink --target stopwatch

then copy build-relink/stopwatch over the program in this folder.
EOF
}

for arch in "${arches[@]}"; do
    package "$arch"
done
