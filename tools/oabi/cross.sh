# Sourced by the layer scripts that cross-compile into the old-ABI root file
# system (see layer.sh). Defines oabiCompilers ROOT, which exports CC and CXX
# (and the binutils autoconf asks for) as the Linux cross compiler turned to
# ARMv4T in ARM mode without floating-point hardware, compiling and linking
# statically against ROOT's libraries alone (gcc.specs): never the build
# machine's glibc, its ARMv5TE runtime or its C++ headers. The compilers are
# small scripts in $OABI_WORK/bin, one word each: older libtools cannot tell
# a compiler with options of its own from another one.
oabiSpecs=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/gcc.specs
oabiCompilers() { # ROOT
    local flags="-specs=$oabiSpecs --sysroot=$1 -march=armv4t -marm -mfloat-abi=soft -static"
    mkdir -p "$OABI_WORK/bin"
    printf '#!/bin/sh\nexec %s %s "$@"\n' "${oabiCross}gcc" "$flags" >"$OABI_WORK/bin/oabi-gcc"
    printf '#!/bin/sh\nexec %s %s "$@"\n' "${oabiCross}g++" "$flags" >"$OABI_WORK/bin/oabi-g++"
    chmod +x "$OABI_WORK/bin/oabi-gcc" "$OABI_WORK/bin/oabi-g++"
    export CC=$OABI_WORK/bin/oabi-gcc CXX=$OABI_WORK/bin/oabi-g++
    export AR=${oabiCross}ar RANLIB=${oabiCross}ranlib NM=${oabiCross}nm STRIP=${oabiCross}strip
}
