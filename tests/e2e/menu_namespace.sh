#!/bin/sh
# Runs inside a fresh private mount namespace (unshare --mount): makes
# /usr/gp2x/gp2xmenu the stand-in, then becomes the command.
#   menu_namespace.sh STANDIN SCRATCH_DIR COMMAND...
# The overlay keeps the real /usr underneath and puts its changes in a tmpfs
# on SCRATCH_DIR; both vanish with the namespace.
set -eu
standin=$1
scratch=$2
shift 2
mount -t tmpfs stopwatch-e2e "$scratch"
mkdir "$scratch/upper" "$scratch/work"
mount -t overlay stopwatch-e2e \
    -o "lowerdir=/usr,upperdir=$scratch/upper,workdir=$scratch/work" /usr
mkdir /usr/gp2x
cp "$standin" /usr/gp2x/gp2xmenu
exec "$@"
