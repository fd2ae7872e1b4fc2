#!/usr/bin/env python3
"""Normal-scan benchmark: a FAT bundle's normal scan against `fls -r -d` of the Sleuth Kit.

Writes a FAT32 (or, with --type fat16, FAT16) image of 20,000 files in 500 folders (with --type fat12 a FAT12
image of 3,640 files in 130 folders, about the largest tree FAT12 holds; some files and folders deleted)
with normal_scan_bench, then times, from a warm page cache, the best of N runs of
  - normal_scan_bench scan: load the type's bundle (Fat32.bundle, FAT16.bundle, FAT12.bundle) by path,
    InitialisePlugInD, ScanDrive, DeInitializePlugIn with a counting receiver (one process per run, like
    fls);
  - fls -r -d on the same image.
Prints both times, their ratio and the number of deleted entries each reports.

Usage: bench/normalscan/run.py [--build DIR] [--work DIR] [--rounds N] [--type fat32|fat16|fat12]
Installs the Debian package sleuthkit when fls is missing (needs root or sudo).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def ensure_sleuthkit():
    if shutil.which("fls"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = sudo + ["apt-get", "install", "-y", "sleuthkit"]
    if subprocess.call(install, env=env) != 0:
        subprocess.check_call(sudo + ["apt-get", "update"], env=env)
        subprocess.check_call(install, env=env)


def build(build_dir, target):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.check_call(["cmake", "-S", REPO, "-B", build_dir, "-G", "Ninja"])
    subprocess.check_call(["cmake", "--build", build_dir, "--target", target])
    return os.path.join(build_dir, "bench", "normalscan", target)


def keys(text):
    out = {}
    for line in text.splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            out.setdefault(k, v)
    return out


def timed(argv):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (argv[0], done.returncode, done.stdout, done.stderr))
    return elapsed, done.stdout


def count_fls(listing):
    """Deleted entries of an fls listing by kind: files, folders, and files under $OrphanFiles."""
    files = folders = orphans = 0
    for line in listing.splitlines():
        m = re.match(r"^[+ ]*(\S)/(\S) \* ", line)
        if not m:
            continue
        if m.group(2) == "d":
            folders += 1
        elif "$OrphanFiles/" in line:
            orphans += 1
        else:
            files += 1
    return files, folders, orphans


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("QUENLO_BUILD_DIR", os.path.join(REPO, "build")))
    parser.add_argument("--work", help="folder for the image (default: a temporary one, removed after)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--type", choices=["fat32", "fat16", "fat12"], default="fat32")
    args = parser.parse_args()
    bundle_name = {"fat32": "Fat32", "fat16": "FAT16", "fat12": "FAT12"}[args.type]

    ensure_sleuthkit()
    cli = build(os.path.abspath(args.build), "normal_scan_bench")
    bundle = os.path.join(os.path.abspath(args.build), "Quenlo.app/Contents/PlugIns/%s.bundle" % bundle_name)
    work = args.work or tempfile.mkdtemp(prefix="quenlo-normalscan-")
    os.makedirs(work, exist_ok=True)
    try:
        image = os.path.join(work, "normalscan.img")
        facts = keys(subprocess.check_output([cli, "make-image", image, args.type], text=True))

        ours, ours_inner, theirs = [], [], []
        fls_listing = ""
        timed([cli, "scan", bundle, image, "1"])  # warm the page cache
        timed(["fls", "-r", "-d", image])
        for _ in range(args.rounds):
            wall, out = timed([cli, "scan", bundle, image, "1"])
            ours.append(wall)
            result = keys(out)
            ours_inner.append(float(result["best_seconds"]))
            wall, fls_listing = timed(["fls", "-r", "-d", image])
            theirs.append(wall)
        files, folders, orphans = count_fls(fls_listing)
        best_ours, best_theirs = min(ours), min(theirs)

        print()
        print("Normal scan of a %s image: %s files in %s folders, %.0f MB, %s-byte clusters"
              % (args.type.upper(), facts["files"], facts["folders"], int(facts["image_bytes"]) / 1e6, facts["bytes_per_cluster"]))
        print("  on the image: %s deleted files (%s of them in %s deleted folders); %s reachable through the"
              % (facts["deleted_files"], facts["files_in_deleted_folders"], facts["deleted_folders"],
                 facts["deleted_files_reachable"]))
        print("  first cluster of each deleted folder, whose chain is freed")
        print("  best of %d runs, one process each, warm page cache" % args.rounds)
        print()
        print("%-34s %10s %10s   %s" % ("", "best s", "median s", "deleted entries reported"))
        print("%-34s %10.4f %10.4f   %s files (folders are not reported)"
              % ("Quenlo %s bundle, whole process" % bundle_name, best_ours, sorted(ours)[len(ours) // 2],
                 result["deleted_reported"]))
        print("%-34s %10.4f %10.4f" % ("  of which start + ScanDrive + end", min(ours_inner),
                                       sorted(ours_inner)[len(ours_inner) // 2]))
        print("%-34s %10.4f %10.4f   %d files + %d in $OrphanFiles, %d folders"
              % ("fls -r -d (Sleuth Kit)", best_theirs, sorted(theirs)[len(theirs) // 2], files, orphans,
                 folders))
        print()
        print("ratio fls / Quenlo (best whole-process times): %.1f" % (best_theirs / best_ours))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
