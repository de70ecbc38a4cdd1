#!/usr/bin/env python3
"""Search in archives: ferrit-find -z against ugrep -z on three trees, in
alternating pairs (ferrit-find, ugrep, ugrep, ferrit-find, ...), warm cache,
with the median of each program and of the pairs' ratios, and the peak
resident memory of ferrit-find in each case.

    bench/archives.py [--build build-release] [--pairs 11] [--tree DIR] [--no-linux]

The trees:
- /usr/share/doc as the system has it (its .gz files, a few .zip and .tar.gz);
- DIR/zips (made once): 1,000 zip files of 100 small text members each, in
  10 folders, every 97th member holding the needle;
- DIR/linux: Debian's linux-source-6.1.tar.xz (apt-get install
  linux-source-6.1), linked into a folder of its own.
The needle is not in /usr/share/doc nor in the kernel's sources: every
member is read to its end.
"""

import argparse
import io
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

NEEDLE = "ferrit-needle-42"
LINUX = "/usr/src/linux-source-6.1.tar.xz"


def make_zips(root):
    done = os.path.join(root, ".made")
    if os.path.exists(done):
        return
    r = random.Random(42)
    words = ["archive", "member", "stream", "block", "folder", "search", "text", "zip"]
    count = 0
    for folder in range(10):
        path = os.path.join(root, "f%d" % folder)
        os.makedirs(path, exist_ok=True)
        for z in range(100):
            with zipfile.ZipFile(os.path.join(path, "a%03d.zip" % z), "w",
                                 zipfile.ZIP_DEFLATED) as archive:
                for m in range(100):
                    lines = [" ".join(r.choice(words) for _ in range(r.randint(3, 12)))
                             for _ in range(r.randint(10, 60))]
                    count += 1
                    if count % 97 == 0:
                        lines[len(lines) // 2] += " " + NEEDLE
                    archive.writestr("docs/m%03d.txt" % m, "\n".join(lines) + "\n")
    open(done, "w").close()


def run(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{cmd[0]} failed with {done.returncode}")
    return seconds, done.stdout


def peak_mib(cmd):
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1]) / 1024


def compare(title, ferrit, peer, pairs):
    for _ in range(2):  # warm-up: page cache and dentries
        run(ferrit)
        run(peer)
    mine, theirs, ratios = [], [], []
    for p in range(pairs):
        order = [(ferrit, mine), (peer, theirs)]
        if p % 2:
            order.reverse()
        got = {}
        for cmd, times in order:
            seconds, _ = run(cmd)
            times.append(seconds)
            got[id(times)] = seconds
        ratios.append(got[id(mine)] / got[id(theirs)])
    peak = max(peak_mib(ferrit) for _ in range(3))
    print(f"| {title} | {statistics.median(mine):.3f} s | {statistics.median(theirs):.3f} s "
          f"| {statistics.median(ratios):.2f} | {peak:.1f} MiB |", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-release")
    parser.add_argument("--pairs", type=int, default=11)
    parser.add_argument("--tree", default="/tmp/ferrit-bench-archives")
    parser.add_argument("--no-linux", action="store_true", help="leave out the kernel's sources")
    args = parser.parse_args()
    ff = os.path.join(args.build, "cli", "ferrit-find")
    zips = os.path.join(args.tree, "zips")
    linux = os.path.join(args.tree, "linux")
    os.makedirs(zips, exist_ok=True)
    os.makedirs(linux, exist_ok=True)
    make_zips(zips)
    linked = os.path.join(linux, os.path.basename(LINUX))
    if os.path.exists(LINUX) and not os.path.exists(linked):
        try:
            os.link(LINUX, linked)
        except OSError:
            os.symlink(LINUX, linked)
    with open("/proc/loadavg") as load:
        print(f"load average at the start: {' '.join(load.read().split()[:3])}\n")
    print("| tree | ferrit-find -z | ugrep -z -r -l -F | ratio (median of pairs) "
          "| ferrit-find peak |")
    print("|---|---|---|---|---|")
    cases = [("/usr/share/doc", "/usr/share/doc"), ("1,000 zips of 100 members", zips)]
    if os.path.exists(linked) and not args.no_linux:
        cases.append(("linux-source-6.1.tar.xz", linux))
    for title, root in cases:
        compare(title, [ff, "-z", "-r", root + "/*", NEEDLE],
                ["ugrep", "-z", "-r", "-l", "-F", NEEDLE, root], args.pairs)
    with open("/proc/loadavg") as load:
        print(f"\nload average at the end: {' '.join(load.read().split()[:3])}")


if __name__ == "__main__":
    main()
