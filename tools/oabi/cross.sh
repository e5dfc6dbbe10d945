# Sourced by the layer scripts that cross-compile into the old-ABI root file
# system (see layer.sh). Defines oabiCompilers ROOT, which exports CC and CXX
# (and the binutils autoconf asks for) as the Linux cross compiler turned to
# ARMv4T in ARM mode without floating-point hardware, compiling and linking
# statically against ROOT's libraries alone (gcc.specs): never the build
# machine's glibc, its ARMv5TE runtime or its C++ headers.
oabiCompilers() { # ROOT
    local flags="-specs=$oabiTools/oabi/gcc.specs --sysroot=$1 -march=armv4t -marm -mfloat-abi=soft -static"
    export CC="${oabiCross}gcc $flags" CXX="${oabiCross}g++ $flags"
    export AR=${oabiCross}ar RANLIB=${oabiCross}ranlib NM=${oabiCross}nm STRIP=${oabiCross}strip
}
