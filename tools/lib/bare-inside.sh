# Run by tools/bare.sh in a mount and process namespace of its own: unpacks
# the bare root into a memory file system mounted on the root's folder's mnt/
# (seen in this namespace only), clones the checkout into it, mounts what a
# running Debian has, and runs COMMAND there as root in the clone. Nothing is
# unmounted or removed here: the kernel drops it all with the namespace.
# Usage: bare-inside.sh ROOT-FOLDER CACHE CHECKOUT CHANGES COMMAND...
#   CHANGES  a commit of the checkout's changes to check out, or empty
set -euo pipefail
folder=$1 cache=$2 checkout=$3 changes=$4
shift 4
mnt=$folder/mnt
mount -t tmpfs -o mode=755 bare "$mnt"
r=$mnt/root
mkdir "$r" "$mnt/archives" "$mnt/archives-work"
tar -C "$r" -xf "$folder/root.tar"
# A real machine's / is a mount point: what makes / private in a namespace of
# its own needs it to be one.
mount --bind "$r" "$r"
mount -t proc proc "$r/proc"
mount --rbind /sys "$r/sys"
mount --rbind /dev "$r/dev"
mount -t tmpfs -o mode=1777 shm "$r/dev/shm"
mount -t tmpfs -o mode=1777 tmp "$r/tmp"
mkdir -p "$r/var/cache/stopwatch"
mount --bind "$cache" "$r/var/cache/stopwatch"
# The machine's downloaded packages below, the root's own downloads (and apt's
# lock) above: apt in the root and on the machine never wait for each other.
mount -t overlay -o lowerdir=/var/cache/apt/archives,upperdir="$mnt/archives",workdir="$mnt/archives-work" \
    archives "$r/var/cache/apt/archives"
cp -L /etc/resolv.conf "$r/etc/resolv.conf"

git clone -q "$checkout" "$r/root/stopwatch"
[[ -z "$changes" ]] || git -C "$r/root/stopwatch" checkout -q --detach "$changes"

chroot "$r" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" ${COLORTERM:+COLORTERM="$COLORTERM"} \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd /root/stopwatch && "$@"' bare "$@"
