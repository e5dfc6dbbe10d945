# Sourced by the commands in tools/ and bench/: the Debian packages each
# needs beyond deps.sh's base set (the compiler, CMake, SDL), named by what
# needs them. A command installs, before anything else, its own set, which
# holds the sets of every command and builder it runs; tools/test.sh installs
# every set, so that no test installs anything. The library builders
# (tools/oabi/*.sh, qemu-plugin.sh) also install their own few, named in their
# text, which is part of their builds' cache keys.
# What debootstrap's minbase already has is not named: coreutils, util-linux
# (setsid, mcookie, flock, unshare), bsdutils (script), ncurses-bin (tput),
# tar, gzip, sed, grep, mawk, findutils, diffutils, dpkg.

# Configuring build/ with its tests (the end-to-end tests type into the
# program's window: X11 and its XTEST extension).
testBuildPackages=(libx11-dev libxtst-dev)
# tools/run.sh: the virtual X server, xauth and mcookie's cookie, xdpyinfo
# (x11-utils) to see whether a display answers. Its keeper reads /proc itself.
runPackages=(xvfb xauth x11-utils "${testBuildPackages[@]}")
# The terminal tests and bench/terminal_view.sh: tools/run.sh in tmux panes,
# their processes found with ps and pkill (procps).
terminalPackages=(tmux procps "${runPackages[@]}")
# Libraries built from Debian's source packages (debian-sources.sh):
# apt-get source unpacks them with dpkg-source (which brings patch and xz).
sourcePackages=(dpkg-dev)
# The QEMU plugins that count instructions and unaligned accesses
# (qemu-plugin.sh), built on QEMU's source.
pluginPackages=(qemu-user libglib2.0-dev "${sourcePackages[@]}")
# The old-ABI root file system of tools/oabi/ (sysroot.sh and its layers):
# musl, libgcc, libstdc++, zlib, libpng, SDL and GoogleTest cross-built for
# ARMv4T, and its checks (check-oabi-selftest.sh).
oabiPackages=(g++-arm-linux-gnueabi gcc-arm-none-eabi libgcc-s1-armel-cross linux-libc-dev-armel-cross
    qemu-user "${sourcePackages[@]}" "${pluginPackages[@]}")
# tools/test-arm.sh: both ARM cross compilers, qemu-arm, the old-ABI root.
armPackages=(g++-arm-linux-gnueabihf "${oabiPackages[@]}")
# tools/package.sh: the static libraries for armel and armhf from Debian's
# sources, the old-ABI root, zip, and git for the commit the packages name.
packagePackages=(g++-arm-linux-gnueabihf zip git "${oabiPackages[@]}")
# tools/check-package.sh (on zips it is given): unzip, qemu-arm and its
# plugin, the ARM binutils that read the program, busybox for an old shell.
checkPackages=(unzip binutils-arm-linux-gnueabi busybox "${pluginPackages[@]}")
# The old-ABI kernel (tools/oabi/kernel.sh), built from Debian's kernel source.
kernelPackages=(flex bison bc g++-arm-linux-gnueabi)
# tools/test-device.sh: the packages (made when missing), the kernel, QEMU's
# ARM machine, the initramfs's tools, build/ configured with its tests.
devicePackages=(qemu-system-arm kmod cpio device-tree-compiler unzip "${packagePackages[@]}"
    "${kernelPackages[@]}" "${testBuildPackages[@]}")
# tools/bare.sh: a bare root made with debootstrap, a clone of the checkout.
barePackages=(debootstrap git)
# bench/run.sh: Google Benchmark, callgrind, jq for its results.
benchPackages=(libbenchmark-dev valgrind jq)
# tools/test.sh: every command's set above, and its own tests': clang with
# its sanitizers and fuzzer runtime, llvm's symbolizer, and valgrind for the
# program under memcheck (in benchPackages).
testPackages=(clang libclang-rt-dev llvm "${terminalPackages[@]}" "${barePackages[@]}" "${armPackages[@]}"
    "${packagePackages[@]}" "${checkPackages[@]}" "${devicePackages[@]}" "${benchPackages[@]}")

# Each package once in each set, the sets sharing their parts.
for set in testBuildPackages runPackages terminalPackages sourcePackages pluginPackages oabiPackages \
    armPackages packagePackages checkPackages kernelPackages devicePackages barePackages benchPackages \
    testPackages; do
    declare -n packages=$set
    mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')
done
unset -n packages
unset set
