#!/bin/sh
# Links the stopwatch again, as it was linked for its package: its own object
# files (objects/) with the static libraries in LIBS, by default the ones it
# was linked with (libs/). LIBS is laid out as libs/ is, the libraries in
# usr/lib. The C library and the C++ runtime are the cross compiler's own,
# but for the old-ABI package, whose LIBS has its own beside the others.
# Writes stopwatch beside this script: copy it over the program in the
# stopwatch folder.
# Usage: relink.sh [LIBS]
set -eu
unset CDPATH
kit=$(cd -P -- "$(dirname -- "$0")" && pwd)
libs=$(cd -P -- "${1:-$kit/libs}" && pwd)
cd "$kit"
@LINK@
echo "relink: $kit/stopwatch"
