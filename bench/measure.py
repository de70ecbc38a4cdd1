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
    p.add_argument("--deep-levels", default="1200,3000",
                   help="depths of the trees of very long paths, comma-separated; 'none': none")
    p.add_argument("--io-only", action="store_true",
                   help="only the two ways of reading files, warm and cold, and rg")
    p.add_argument("--deep-only", action="store_true",
                   help="only the window on very long paths (no synthetic tree is made)")
    p.add_argument("--todo-only", action="store_true",
                   help="only the targets of the date and size columns and the matching lines")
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


def drop_caches():
    """Empties the page cache, dentries and inodes (root only)."""
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as knob:
        knob.write("3\n")


def compare(title, programs, runs, cold=False):
    """programs: list of (name, cmd, parse) where parse(stdout, seconds) -> (seconds, set).
    cold: the caches are dropped before every run, and there is no warm-up."""
    times = {name: [] for name, _, _ in programs}
    found = {}
    for _ in range(0 if cold else 2):  # warm-up: page cache and dentries
        for name, cmd, parse in programs:
            run(cmd)
    for r in range(runs):
        order = programs[r % len(programs):] + programs[:r % len(programs)]
        for name, cmd, parse in order:
            if cold:
                drop_caches()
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


def make_deep_tree(args, levels):
    """One chain of `levels` directories of 200-byte names, 12 files "hit.txt"
    spread down it, made relative to each parent (paths far beyond PATH_MAX)."""
    path = f"{args.tree}-deep/{levels}"
    done = path + ".made"
    if not os.path.exists(done):  # the maker adds only what is missing
        print(f"making {path} ...", file=sys.stderr)
        subprocess.run([os.path.join(args.build, "bench", "make_deep_tree"), path,
                        "--levels", str(levels), "--name-length", "200", "--matches", "12"],
                       check=True, stdout=subprocess.DEVNULL)
        open(done, "w").close()
    return path


def deep_trees(args):
    """The window against ferrit-find on trees of very long paths: names only,
    recursive, whole processes; and the window started with a 20 KB directory
    (level 100 of the deepest tree) as its argument, as `ferrit DIR` is."""
    ff = os.path.join(args.build, "cli", "ferrit-find")
    wb = os.path.join(args.build, "bench", "window_bench")
    listing = os.path.join(args.tree + "-deep", "window-list")

    def window(out, seconds):
        return seconds, lines(open(listing, "rb").read())

    def wrapped(cmd):
        return ["env", "QT_QPA_PLATFORM=offscreen"] + cmd
    depths = [int(x) for x in args.deep_levels.split(",")] if args.deep_levels != "none" else []
    for levels in depths:
        root = make_deep_tree(args, levels)
        compare(f"The window on very long paths: {levels} levels of 200-byte names "
                f"(paths up to {levels * 201 // 1000} KB)",
                [("window, whole process", wrapped([wb, "-r", "--list", listing, root + "/*"]),
                  window),
                 ("ferrit-find -r", [ff, "-r", root + "/*"], plain),
                 ("ferrit-find -j1 -r", [ff, "-j1", "-r", root + "/*"], plain)], args.runs)
    if depths:
        start = make_deep_tree(args, max(depths))
        for level in range(1, 101):
            start += "/" + f"{level:05}".ljust(200, "x")
        compare(f"The window started with a {len(start) // 1000} KB directory, "
                f"{max(depths) - 100} levels below it",
                [("window --start, whole process",
                  wrapped([wb, "--start", "-r", "--list", listing, start]), window),
                 ("ferrit-find -r", [ff, "-r", start + "/*"], plain),
                 ("ferrit-find -j1 -r", [ff, "-j1", "-r", start + "/*"], plain)], args.runs)


def reading(args, root, ff, rg):
    """The files of a content search through io_uring against the system
    calls, warm and cold, on every core and on one, against rg; the thread
    scaling of both; a real tree (/usr/include); peak memory."""
    cores = os.cpu_count()
    uring, calls = [ff, "--io=uring"], [ff, "--io=syscalls"]
    for fold in (False, True):
        needle = NEEDLE_MIXED.lower() if fold else NEEDLE_MIXED
        c = [] if fold else ["-c"]
        i = ["-i"] if fold else []
        kind = "Ignore case" if fold else "case-sensitive"
        progs = [("ferrit-find, io_uring", uring + ["-r"] + c + [root + "/*", needle], plain),
                 ("ferrit-find, system calls", calls + ["-r"] + c + [root + "/*", needle], plain)]
        if rg:
            progs.append(("rg -l -F -uuu" + (" -i" if fold else ""),
                          [rg, "-l", "-F", "-uuu"] + i + [needle, root], plain))
        compare(f"Reading the files, content search, {kind}, default threads", progs, args.runs)
    compare("Reading the files, content search, case-sensitive, one thread",
            [("ferrit-find -j1, io_uring", uring + ["-j1", "-r", "-c", root + "/*", NEEDLE_MIXED],
              plain),
             ("ferrit-find -j1, system calls",
              calls + ["-j1", "-r", "-c", root + "/*", NEEDLE_MIXED], plain)]
            + ([("rg -j1 -l -F -uuu", [rg, "-j1", "-l", "-F", "-uuu", NEEDLE_MIXED, root], plain)]
               if rg else []), args.runs)
    counts = sorted({1, 2, 4, 8, cores})
    for name, way in (("io_uring", uring), ("system calls", calls)):
        compare(f"Thread scaling, content search, case-sensitive, {name}",
                [(f"ferrit-find -j{n}", way + [f"-j{n}", "-r", "-c", root + "/*", NEEDLE_MIXED],
                  plain) for n in counts], args.runs)
    if os.geteuid() == 0:
        progs = [("ferrit-find, io_uring", uring + ["-r", "-c", root + "/*", NEEDLE_MIXED], plain),
                 ("ferrit-find, system calls",
                  calls + ["-r", "-c", root + "/*", NEEDLE_MIXED], plain)]
        if rg:
            progs.append(("rg -l -F -uuu", [rg, "-l", "-F", "-uuu", NEEDLE_MIXED, root], plain))
        compare("Reading the files, cold cache (dropped before every run), default threads",
                progs, max(3, args.runs // 2), cold=True)
    else:
        print("\n(cold cache: not measured, it takes root to drop the caches)")
    include = "/usr/include"
    if os.path.isdir(include):
        progs = [("ferrit-find, io_uring", uring + ["-r", "-c", include + "/*", "namespace"], plain),
                 ("ferrit-find, system calls",
                  calls + ["-r", "-c", include + "/*", "namespace"], plain)]
        if rg:
            progs.append(("rg -l -F -uuu", [rg, "-l", "-F", "-uuu", "namespace", include], plain))
        compare("A real tree, /usr/include, content search for \"namespace\"", progs, args.runs)
    print("\n### Peak memory, content search (resident, MiB, 5 runs: min-max)\n")
    print("| run | MiB |\n|---|---|")
    for name, cmd in [("ferrit-find, io_uring", uring + ["-r", "-c", root + "/*", NEEDLE_MIXED]),
                      ("ferrit-find, system calls",
                       calls + ["-r", "-c", root + "/*", NEEDLE_MIXED]),
                      ("ferrit-find -j1, io_uring",
                       uring + ["-j1", "-r", "-c", root + "/*", NEEDLE_MIXED])]:
        peaks = [peak_mib(cmd) for _ in range(5)]
        print(f"| {name} | {min(peaks):.1f}-{max(peaks):.1f} |")


def make_million(path):
    """A million empty files in 1,000 directories, for the window's memory."""
    done = os.path.join(path, ".done")
    if os.path.exists(done):
        return path
    shutil.rmtree(path, ignore_errors=True)
    print(f"making {path} ...", file=sys.stderr)
    for d in range(1000):
        sub = os.path.join(path, f"d{d:03}")
        os.makedirs(sub)
        for f in range(1000):
            os.close(os.open(os.path.join(sub, f"file{f:03}.txt"), os.O_CREAT | os.O_WRONLY, 0o644))
    open(done, "w").close()
    return path


def make_lines_file(path, needle):
    """90 MB of text in lines of 90 bytes, every tenth holding the needle:
    100,000 matching lines."""
    if os.path.exists(path) and os.path.getsize(path) == 90_000_000:
        return path
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        for block in range(100):
            lines = []
            for i in range(10_000):
                n = block * 10_000 + i
                head = f"{n:07} " + (needle if n % 10 == 0 else "plain words of a line")
                lines.append(head.ljust(89, ".")[:89] + "\n")
            out.write("".join(lines).encode())
    return path


def todo_targets(args, root):
    """The date and size columns ticked against none in a names-only window
    search; the window's peak memory with a million results, both ways, and
    Copy All of them with the columns; the first matching lines of a 90 MB
    file."""
    wb = os.path.join(args.build, "bench", "window_bench")
    lb = os.path.join(args.build, "bench", "lines_bench")
    listing = os.path.join(args.tree + "-todo", "window-list")
    os.makedirs(os.path.dirname(listing), exist_ok=True)

    def window(out, seconds):
        return int(out.split()[0]) / 1000.0, lines(open(listing, "rb").read())

    def process(out, seconds):
        return seconds, lines(open(listing, "rb").read())

    def wrapped(cmd):
        return ["env", "QT_QPA_PLATFORM=offscreen"] + cmd
    compare("The window, names only: both columns ticked / none (Search to summary)",
            [("window, date and size ticked",
              wrapped([wb, "--columns", "-r", "--list", listing, root + "/*"]), window),
             ("window, unticked", wrapped([wb, "-r", "--list", listing, root + "/*"]), window)],
            args.runs)
    compare("The same, whole processes",
            [("window, date and size ticked",
              wrapped([wb, "--columns", "-r", "--list", listing, root + "/*"]), process),
             ("window, unticked", wrapped([wb, "-r", "--list", listing, root + "/*"]), process)],
            args.runs)

    million = make_million(args.tree + "-todo-million")
    peaks = {"ticked": [], "unticked": []}
    variants = [("ticked", ["--columns"]), ("unticked", [])]
    for r in range(args.runs):
        for name, extra in (variants if r % 2 == 0 else variants[::-1]):
            peaks[name].append(peak_mib(wrapped([wb] + extra + ["--settle", "200", "-r",
                                                                million + "/*"])))
    ticked, unticked = (statistics.median(peaks[n]) for n in ("ticked", "unticked"))
    print("\n### Window peak memory, 1,000,000 results (names only)\n")
    print("| run | median MiB | runs |\n|---|---|---|")
    for name in ("ticked", "unticked"):
        print(f"| date and size {name} | {statistics.median(peaks[name]):.1f} | "
              + ", ".join(f"{p:.0f}" for p in peaks[name]) + " |")
    print(f"\nticked / unticked: {ticked / unticked:.2f}")

    copies, gaps = [], []
    for _ in range(args.runs):
        _, out = run(wrapped([wb, "--columns", "--gaps", "--copy-all", "-r", million + "/*"]))
        copy, gap = (int(x) for x in out.split()[3:5])
        copies.append(copy)
        gaps.append(gap)
    print("\n### Copy All of 1,000,000 results, both columns ticked (Ctrl+Shift+C to clipboard)\n")
    print(f"copy: median {statistics.median(copies)} ms (runs: {', '.join(map(str, copies))} ms)")
    print(f"longest time without an event meanwhile: median {statistics.median(gaps)} ms")

    needle = "ferrit-needle-42"
    big = make_lines_file(os.path.join(args.tree + "-todo", "lines.txt"), needle)
    run(["cat", big])  # into the page cache
    firsts, alls = [], []
    for _ in range(args.runs):
        _, out = run(wrapped([lb, big, needle]))
        first, whole, count = (int(x) for x in out.split())
        if count != 100_000:
            sys.exit(f"lines_bench listed {count} lines")
        firsts.append(first)
        alls.append(whole)
    print("\n### Matching lines of a 90 MB file, 100,000 lines (menu item to lines)\n")
    print(f"first lines painted: median {statistics.median(firsts)} ms "
          f"(runs: {', '.join(map(str, firsts))} ms)")
    print(f"all read and listed: median {statistics.median(alls)} ms "
          f"(runs: {', '.join(map(str, alls))} ms)")


def main():
    args = parse()
    if args.deep_only:
        deep_trees(args)
        return
    root = make_tree(args)
    if args.todo_only:
        todo_targets(args, root)
        return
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
    if args.io_only:
        reading(args, root, ff, rg)
        return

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

    reading(args, root, ff, rg)
    deep_trees(args)
    todo_targets(args, root)

    if os.path.exists(sb):
        print("\n### In-memory scan (bench/scan_bench)\n")
        sys.stdout.flush()
        subprocess.run([sb], check=False)


if __name__ == "__main__":
    main()
