#!/usr/bin/env python3
"""Times Ferrit against its peers on one synthetic tree; see bench/run.sh."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

NEEDLE_MIXED = "Ferrit-Needle-42"   # planted in upper, lower and mixed case
ABSENT = "zq-not-in-any-file-qz"


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--dirs", type=int, default=5000)
    p.add_argument("--large", type=int, default=4)
    p.add_argument("--large-file-mib", type=int, default=1024)
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--tree", default="/tmp/ferrit-bench-tree")
    p.add_argument("--seed", type=int, default=20261222)
    return p.parse_args()


def make_tree(args):
    stamp = f"{args.files} {args.dirs} {args.large} {args.seed} {args.large_file_mib}\n"
    stamp_file = args.tree + ".params"
    root = os.path.join(args.tree, "tree")
    if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
        return root
    shutil.rmtree(args.tree, ignore_errors=True)
    os.makedirs(args.tree)
    print(f"making the tree in {args.tree} ...", file=sys.stderr)
    subprocess.run([os.path.join(args.build, "bench", "make_tree"), root,
                    "--files", str(args.files), "--dirs", str(args.dirs),
                    "--large", str(args.large), "--seed", str(args.seed)],
                   check=True, stdout=open(os.path.join(args.tree, "needles"), "w"))
    big = os.path.join(args.tree, "large", "big.txt")
    os.makedirs(os.path.dirname(big))
    with open(big, "wb") as out:  # text-like bytes from the tree's own files
        sample = b"".join(open(os.path.join(d, f), "rb").read()
                          for d, _, fs in os.walk(root) for f in fs[:1])[:1 << 24]
        for _ in range((args.large_file_mib << 20) // max(len(sample), 1)):
            out.write(sample)
    open(stamp_file, "w").write(stamp)
    return root


def run(cmd, env=None):
    """Runs cmd; returns (seconds, stdout bytes)."""
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{cmd[0]} failed with {done.returncode}")
    return seconds, done.stdout


def lines(output):
    return set(x for x in output.split(b"\n") if x)


def compare(title, programs, runs):
    """programs: list of (name, cmd, parse) where parse(stdout, seconds) -> (seconds, set)."""
    times = {name: [] for name, _, _ in programs}
    found = {}
    for _ in range(2):  # warm-up: page cache and dentries
        for name, cmd, parse in programs:
            run(cmd)
    for r in range(runs):
        order = programs[r % len(programs):] + programs[:r % len(programs)]
        for name, cmd, parse in order:
            seconds, out = run(cmd)
            seconds, result = parse(out, seconds)
            times[name].append(seconds)
            found[name] = result
    medians = {name: statistics.median(t) for name, t in times.items()}
    first = programs[0][0]
    same = all(found[name] == found[first] for name in found)
    print(f"\n### {title}\n")
    print("| program | median s | ratio of " + first + " to it |")
    print("|---|---|---|")
    for name, _, _ in programs:
        ratio = medians[first] / medians[name] if medians[name] else float("nan")
        print(f"| {name} | {medians[name]:.3f} | {ratio:.2f} |")
    print(f"\n{len(found[first])} files found; "
          + ("every program found the same set." if same else
             "THE SETS DIFFER: " + ", ".join(f"{n}: {len(s)}" for n, s in found.items())))
    return medians


def plain(out, seconds):
    return seconds, lines(out)


def main():
    args = parse()
    root = make_tree(args)
    ff = os.path.join(args.build, "cli", "ferrit-find")
    wb = os.path.join(args.build, "bench", "window_bench")
    sb = os.path.join(args.build, "bench", "scan_bench")
    rg = shutil.which("rg")
    fd = shutil.which("fd") or shutil.which("fdfind")
    print(f"Tree: {args.files} files in {args.dirs} directories, {args.large} large files; "
          f"{args.runs} runs each, medians. Machine: {os.cpu_count()} cores, "
          f"{os.uname().release}.")

    walk = [("ferrit-find -r", [ff, "-r", root + "/*.txt"], plain),
            ("find -name", ["find", root, "-name", "*.txt"], plain)]
    if fd:
        walk.append(("fd -j1 -g", [fd, "-j1", "-u", "-t", "f", "-t", "l", "-g", "*.txt", root], plain))
    compare("Name-only recursive walk for *.txt", walk, args.runs)

    for fold in (False, True):
        needle = NEEDLE_MIXED.lower() if fold else NEEDLE_MIXED
        progs = [("ferrit-find" + ("" if fold else " -c"),
                  [ff, "-r"] + ([] if fold else ["-c"]) + [root + "/*", needle], plain),
                 ("grep -rlF" + ("i" if fold else ""),
                  ["grep", "-rlF" + ("i" if fold else ""), needle, root], plain)]
        if rg:
            progs.append(("rg -j1 -l -F -uuu" + (" -i" if fold else ""),
                          [rg, "-j1", "-l", "-F", "-uuu"] + (["-i"] if fold else []) + [needle, root],
                          plain))
        compare("Content search, " + ("Ignore case" if fold else "case-sensitive"), progs, args.runs)

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    listing = os.path.join(args.tree, "window-list")

    def window(out, seconds):
        ms = int(out.split()[0])
        return ms / 1000.0, lines(open(listing, "rb").read())

    def wrapped(cmd):
        return ["env", "QT_QPA_PLATFORM=offscreen"] + cmd
    compare("The window: a names-only search listing every file",
            [("window (Search to summary)", wrapped([wb, "-r", "--list", listing, root + "/*"]), window),
             ("ferrit-find -r", [ff, "-r", root + "/*"], plain)], args.runs)

    big = os.path.join(args.tree, "large", "big.txt")
    size = os.path.getsize(big)
    progs = [("ferrit-find (absent needle)", [ff, "-c", big, ABSENT], plain),
             ("cat > /dev/null", ["sh", "-c", f"cat '{big}' > /dev/null"], plain)]
    m = compare(f"One large cached file, {size >> 20} MiB", progs, args.runs)
    for name, seconds in m.items():
        print(f"- {name}: {size / seconds / 1e9:.2f} GB/s")

    if os.path.exists(sb):
        print("\n### In-memory scan (bench/scan_bench)\n")
        sys.stdout.flush()
        subprocess.run([sb], check=False)


if __name__ == "__main__":
    main()
