#!/usr/bin/env python3
"""Builds the benchmark trees, the same every time for the same seed.

  big   about 1,000,000 entries: about 120,000 folders, 15% of them empty, some
        holding only empty folders, hidden entries, and three folders of 50,000
        files each
  flat  one folder holding 300,000 empty folders

Usage: make_tree.py --kind big|flat [--seed N] DIR   (DIR must not exist yet)
"""
import argparse
import os
import random
import string
import sys

NAME_CHARS = string.ascii_lowercase + string.digits + "_-"


def random_name(rng, taken):
    while True:
        name = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randint(4, 14)))
        if rng.random() < 0.05:
            name = "." + name  # hidden
        if name not in taken:
            taken.add(name)
            return name


def make_file(path):
    os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))


def build_big(root, rng):
    target_folders = 120_000
    total_entries = 1_000_000
    big_folders = 3
    big_files = 50_000

    # The shape first: parents of folders, breadth first with a random fan-out.
    parent = [-1]
    children = [[]]
    fanouts = [0, 0, 0, 0, 1, 1, 2, 2, 3, 4, 6, 10]
    queue = [0]
    head = 0
    while len(parent) < target_folders:
        if head == len(queue):  # every folder got its turn: start over from the top
            head = 0
        folder = queue[head]
        head += 1
        for _ in range(rng.choice(fanouts) if folder else 40):
            if len(parent) == target_folders:
                break
            parent.append(folder)
            children.append([])
            children[folder].append(len(parent) - 1)
            queue.append(len(parent) - 1)

    leaves = [f for f in range(1, len(parent)) if not children[f]]
    rng.shuffle(leaves)
    empty = set(leaves[: int(0.15 * len(parent))])
    # Some folders hold nothing but empty folders: no files of their own.
    only_empty = [f for f in range(1, len(parent))
                  if children[f] and all(c in empty for c in children[f])]
    bare = set(only_empty[: len(only_empty) // 2])

    holders = [f for f in range(len(parent)) if f not in empty and f not in bare]
    big = rng.sample(holders, big_folders)
    files = {f: 0 for f in holders}
    for f in big:
        files[f] = big_files
    remaining = total_entries - len(parent) - big_folders * big_files
    for _ in range(remaining):
        files[rng.choice(holders)] += 1
    # A folder that must hold something but drew no file gets one.
    for f in holders:
        if files[f] == 0 and not children[f]:
            files[f] = 1

    names = [""] * len(parent)
    paths = [root] + [""] * (len(parent) - 1)
    taken = [set() for _ in parent]
    for f in range(1, len(parent)):
        names[f] = random_name(rng, taken[parent[f]])
        paths[f] = os.path.join(paths[parent[f]], names[f])
        os.mkdir(paths[f])
    entries = len(parent) - 1
    for f, count in files.items():
        for _ in range(count):
            make_file(os.path.join(paths[f], random_name(rng, taken[f])))
        entries += count
    return len(parent), len(empty), entries


def build_flat(root, rng):
    taken = set()
    for _ in range(300_000):
        os.mkdir(os.path.join(root, random_name(rng, taken)))
    return 300_001, 300_000, 300_000


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kind", choices=["big", "flat"], required=True)
    parser.add_argument("--seed", type=int, default=20181)
    parser.add_argument("dir")
    args = parser.parse_args()
    if os.path.exists(args.dir):
        sys.exit(f"make_tree: {args.dir} exists already")
    os.makedirs(args.dir)
    rng = random.Random(args.seed)
    build = build_big if args.kind == "big" else build_flat
    folders, empty, entries = build(args.dir, rng)
    print(f"{args.dir}: {entries} entries, {folders} folders, {empty} of them empty leaves")


if __name__ == "__main__":
    main()
