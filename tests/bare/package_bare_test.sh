#!/usr/bin/env bash
# tools/package.sh as a new user meets it on a bare Debian machine: run first,
# as root, in a fresh clone on a bare root (tools/bare.sh), sharing the
# machine's cache of library builds. It must install what it needs and make
# the three zips, each with its program, and their relink kits. Says how
# long it took. Needs root, as tools/bare.sh does; exits 77 (skipped) without it.
# Usage: package_bare_test.sh
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
    echo "bare-package-test: skipped: a bare root needs root"
    exit 77
fi
cd "$root" || exit 1
started=$SECONDS
# Looked at in the root, with what the package command installed there:
# zip lists each zip's files, tar each kit's.
tools/bare.sh bash -c 'tools/package.sh &&
    for arch in armel armhf oabi; do
        zip -sf "dist/stopwatch-$arch.zip" | grep -qx "  stopwatch/stopwatch" &&
            tar -tzf "dist/stopwatch-$arch-relink.tar.gz" >/dev/null &&
            echo "made: stopwatch-$arch.zip with its program, and its relink kit" || exit 1
    done'
status=$?
echo "bare-package-test: tools/package.sh, run first on a bare root: status $status after $((SECONDS - started)) s"
exit "$status"
