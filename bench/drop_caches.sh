#!/usr/bin/env bash
# Empties the page cache, so that the next run reads everything from the disk.
sync
echo 3 >/proc/sys/vm/drop_caches
