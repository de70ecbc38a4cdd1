#!/usr/bin/env python3
"""Times Ferrit against its peers on one synthetic tree; see bench/run.sh."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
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
    p.add_argument("--baseline", help="another build's ferrit-find, for -j 1 against it")
    p.add_argument("--big-directory", type=int, default=200000,
                   help="files in the one large directory of the responsiveness check; 0: none")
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


def make_big_directory(args):
    """One directory of many small files, every thousandth holding "needle"."""
    path = os.path.join(args.tree + "-big", str(args.big_directory))
    if os.path.isdir(path) and len(os.listdir(path)) == args.big_directory:
        return path
    shutil.rmtree(args.tree + "-big", ignore_errors=True)
    os.makedirs(path)
    print(f"making {path} ...", file=sys.stderr)
    for i in range(args.big_directory):
        with open(os.path.join(path, f"f{i:06}.txt"), "w") as out:
            out.write("some words of text " * (i % 50 + 1) + ("needle" if i % 1000 == 0 else ""))
    return path


def run(cmd, env=None):
    """Runs cmd; returns (seconds, stdout bytes)."""
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{cmd[0]} failed with {done.returncode}")
    return seconds, done.stdout


def peak_mib(cmd):
    """The peak resident size of one run of cmd, by GNU time (a child of this
    script would inherit the script's own high-water mark)."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1]) / 1024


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

    base = args.baseline
    cores = os.cpu_count()

    walk = [("ferrit-find -r", [ff, "-r", root + "/*.txt"], plain),
            ("ferrit-find -j1 -r", [ff, "-j1", "-r", root + "/*.txt"], plain),
            ("find -name", ["find", root, "-name", "*.txt"], plain)]
    if base:
        walk.append(("before: ferrit-find -r", [base, "-r", root + "/*.txt"], plain))
    if fd:
        # -s: an all-lowercase glob would otherwise ignore case.
        fd_walk = ["-u", "-s", "-t", "f", "-t", "l", "-g", "*.txt", root]
        walk.append(("fd -u -s -g", [fd] + fd_walk, plain))
        walk.append(("fd -j1 -u -s -g", [fd, "-j1"] + fd_walk, plain))
    compare("Name-only recursive walk for *.txt", walk, args.runs)

    for fold in (False, True):
        needle = NEEDLE_MIXED.lower() if fold else NEEDLE_MIXED
        c = [] if fold else ["-c"]
        progs = [("ferrit-find" + ("" if fold else " -c"), [ff, "-r"] + c + [root + "/*", needle], plain),
                 ("ferrit-find -j1" + ("" if fold else " -c"),
                  [ff, "-j1", "-r"] + c + [root + "/*", needle], plain),
                 ("grep -rlF" + ("i" if fold else ""),
                  ["grep", "-rlF" + ("i" if fold else ""), needle, root], plain)]
        if base:
            progs.append(("before: ferrit-find" + ("" if fold else " -c"),
                          [base, "-r"] + c + [root + "/*", needle], plain))
        if rg:
            i = ["-i"] if fold else []
            progs.append(("rg -l -F -uuu" + (" -i" if fold else ""),
                          [rg, "-l", "-F", "-uuu"] + i + [needle, root], plain))
            progs.append(("rg -j1 -l -F -uuu" + (" -i" if fold else ""),
                          [rg, "-j1", "-l", "-F", "-uuu"] + i + [needle, root], plain))
        compare("Content search, " + ("Ignore case" if fold else "case-sensitive"), progs, args.runs)

    counts = sorted({1, 2, 4, 8, cores})
    compare("Thread scaling, content search, case-sensitive",
            [(f"ferrit-find -j{n} -c", [ff, f"-j{n}", "-r", "-c", root + "/*", NEEDLE_MIXED], plain)
             for n in counts], args.runs)
    compare("Thread scaling, name-only walk",
            [(f"ferrit-find -j{n} -r", [ff, f"-j{n}", "-r", root + "/*.txt"], plain)
             for n in counts], args.runs)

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
    compare("The window: a content search, case-sensitive, default threads",
            [("window -c (Search to summary)",
              wrapped([wb, "-r", "-c", "--list", listing, root + "/*", NEEDLE_MIXED]), window),
             ("ferrit-find -r -c", [ff, "-r", "-c", root + "/*", NEEDLE_MIXED], plain)], args.runs)

    if args.big_directory:
        big_dir = make_big_directory(args)
        gaps = []
        for _ in range(max(3, args.runs // 2)):
            _, out = run(wrapped([wb, "--gaps", big_dir + "/*", "needle"]))
            gaps.append(int(out.split()[2]))
        print(f"\n### The window answering: content search of one directory of "
              f"{args.big_directory} files\n")
        print(f"longest time without handling an event: {max(gaps)} ms "
              f"(runs: {', '.join(map(str, gaps))} ms)")

    big = os.path.join(args.tree, "large", "big.txt")
    size = os.path.getsize(big)
    progs = [("ferrit-find (absent needle)", [ff, "-c", big, ABSENT], plain),
             ("cat > /dev/null", ["sh", "-c", f"cat '{big}' > /dev/null"], plain)]
    m = compare(f"One large cached file, {size >> 20} MiB", progs, args.runs)
    for name, seconds in m.items():
        print(f"- {name}: {size / seconds / 1e9:.2f} GB/s")

    print("\n### Peak memory (resident, one run each)\n")
    print("| run | MiB |\n|---|---|")
    for name, cmd in [("ferrit-find -r, names", [ff, "-r", root + "/*"]),
                      ("ferrit-find -j1 -r, names", [ff, "-j1", "-r", root + "/*"]),
                      ("ferrit-find -r -c, content", [ff, "-r", "-c", root + "/*", NEEDLE_MIXED]),
                      ("ferrit-find -j1 -r -c, content",
                       [ff, "-j1", "-r", "-c", root + "/*", NEEDLE_MIXED])] + (
                         [("rg -l -F -uuu", [rg, "-l", "-F", "-uuu", NEEDLE_MIXED, root])] if rg else []):
        print(f"| {name} | {peak_mib(cmd):.1f} |")

    if os.path.exists(sb):
        print("\n### In-memory scan (bench/scan_bench)\n")
        sys.stdout.flush()
        subprocess.run([sb], check=False)


if __name__ == "__main__":
    main()
