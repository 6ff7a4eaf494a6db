#!/usr/bin/env bash
# Runs COMMAND... with, as its last argument, an empty ext4 file system on a loop
# device backed by memory, mounted in a private mount namespace: the file system
# of a disk without the disk's (or the other programs') noise. Needs root.
# Usage: unshare -m bench/in_ram_ext4.sh COMMAND...
set -euo pipefail
mount --make-rprivate /
image=$(mktemp /dev/shm/kestrane-ext4.XXXXXX)
mountpoint=$(mktemp -d /tmp/kestrane-ram-ext4.XXXXXX)
cleanup() {
  umount "$mountpoint" 2>/dev/null || true
  rm -f "$image"
  rmdir "$mountpoint"
}
trap cleanup EXIT
truncate -s 3G "$image"
mkfs.ext4 -q -N 700000 "$image"  # inodes enough for the flat tree, twice
mount -o loop "$image" "$mountpoint"
rmdir "$mountpoint/lost+found"     # the benchmark wants an empty folder
"$@" "$mountpoint"
