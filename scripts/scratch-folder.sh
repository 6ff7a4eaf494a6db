# shellcheck shell=bash
# Scratch folders that go away without anything in them being deleted one by one,
# for the scripts that make one with mktemp -d (sourced, bash). As root, a private
# tmpfs is mounted on the fresh folder: unmounting it at the end takes all that was
# written there, and the then empty mount point goes with rmdir. Otherwise the
# script removes what it put there by name (scratch_remove), and leaves the folder,
# saying so, when it holds anything else.

# scratch_mount DIR: mounts a private tmpfs on DIR, an empty folder just made.
# Fails, saying nothing, when not root or when mounting is refused (a container
# without the right); the caller then cleans up by name.
scratch_mount() {
  [[ $EUID -eq 0 ]] && mount -t tmpfs -o mode=0700 kestrane-scratch "$1" 2>/dev/null
}

# scratch_release DIR: unmounts the tmpfs that scratch_mount put on DIR and removes
# DIR. Unmounts lazily only when something still holds the file system (a process
# of the check that is still ending); the tmpfs goes when it lets go. When anything
# else is mounted below DIR, all of it stays mounted and in place, and a line says so.
scratch_release() {
  local dir=$1 mounts
  mounts=$(findmnt -rn -o TARGET --submounts --mountpoint "$dir" | wc -l)
  if [[ $mounts -gt 1 ]]; then
    echo "${0##*/}: something is mounted below $dir; it stays" >&2
    return 1
  fi
  umount -- "$dir" 2>/dev/null || umount -l -- "$dir" ||
    { echo "${0##*/}: could not unmount $dir; it stays" >&2; return 1; }
  rmdir -- "$dir" || { echo "${0##*/}: $dir stays" >&2; return 1; }
}

# scratch_remove DIR NAME...: removes what a script put in DIR, by name, then DIR.
# Each NAME, a path inside DIR, is a file, or a folder when it ends in "/". The files
# go first, then the folders named and the folders that hold any name, the deepest
# first; a folder only when empty (rmdir). When DIR then still holds something that
# was not named, DIR stays with it, and a line says so.
scratch_remove() {
  local dir=$1 name parent
  shift
  local -a folders=()
  for name; do
    if [[ $name == /* ]]; then
      echo "${0##*/}: scratch_remove: $name is not a name inside $dir" >&2
      return 1
    fi
    if [[ $name == */ ]]; then
      folders+=("${name%/}")
    else
      rm -f -- "$dir/$name"
    fi
    parent=$(dirname -- "${name%/}")
    while [[ $parent != . ]]; do
      folders+=("$parent")
      parent=$(dirname -- "$parent")
    done
  done
  # A folder's path begins with that of the folder holding it, so it sorts after
  # it: in reverse order each folder comes before its parent.
  if [[ ${#folders[@]} -gt 0 ]]; then
    while IFS= read -r name; do
      rmdir -- "$dir/$name" 2>/dev/null || true  # one not empty shows below, at DIR
    done < <(printf '%s\n' "${folders[@]}" | LC_ALL=C sort -ru)
  fi
  rmdir -- "$dir" 2>/dev/null ||
    { echo "${0##*/}: $dir holds more than was made in it and stays" >&2; return 1; }
}

# scratch_end DIR NAME...: takes DIR away at the end of a script, never failing it:
# with the tmpfs that scratch_mount put on it when it has one, otherwise by the
# NAMEs (scratch_remove). Whatever stays is said on standard error.
scratch_end() {
  local dir=$1
  shift
  if [[ $(findmnt -rn -o SOURCE --mountpoint "$dir" 2>/dev/null) == kestrane-scratch ]]; then
    scratch_release "$dir" || true
  else
    scratch_remove "$dir" "$@" || true
  fi
}
