#!/usr/bin/env python3
"""HFS deep-scan benchmark: our scan of the free allocation blocks (through the HFS bundle, with a save of
every carved file) against the Sleuth Kit's blkls -A (its copy of the free blocks: the floor of reading the
free space), photorec with bench/deepscan's command, and dd as the read limit, on one page-cached 1 GiB
HFS+ image.

Ours is bench/deepscan's quenlo_deepscan --bundle HFS: SectorScan, then InitialisePlugInD,
RecoverFromKnownCluster for each carved file and DeInitializePlugIn, as the core drives the bundle.
The image is written by hfs_scan_bench make-image (the tests' byte-level HFS+ builder): 4096-byte blocks,
a few hundred planted files of the common types (bench/deepscan's seeded pool) at block starts in free
blocks, live decoys (other files of the pool) in used blocks, and pseudo-random filler between them, some
of it in use and some free. The ground truth is a manifest of each planted file's start, size and sha256.
Printed per tool: files recovered byte-exact, with the original as a prefix, truncated and missed, false
positives (a carved decoy is one), wall time (median of the runs), MB/s over the whole image and our ratio.

    bench/hfsscan/run.py --build /tmp/b-rel                  # image and pool cached in --work
    bench/hfsscan/run.py --build /tmp/b-rel --runs 1 --tools ours,blkls

Needs what bench/deepscan's pool needs (ImageMagick, exiftool, sox, lame, ffmpeg, zip, gcab, gzip, the MinGW
compiler); installs sleuthkit (blkls) and testdisk (photorec) with apt-get when they are missing (root or
sudo). Benchmarks are no tests and never run in CI.
"""

import argparse
import hashlib
import importlib.util
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGE_VERSION = 1
BLOCK = 4096
SECTOR = 512


def load_deepscan():
    """bench/deepscan/run.py as a module: its planted-file pool, its timer and its scoring."""
    spec = importlib.util.spec_from_file_location("deepscan_run", os.path.join(HERE, "..", "deepscan", "run.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


deepscan = load_deepscan()


def ensure_tools(wanted):
    """Installs the Debian package of each missing tool of `wanted` ({tool: package})."""
    missing = sorted({package for tool, package in wanted.items() if not shutil.which(tool)})
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = sudo + ["apt-get", "install", "-y", "--no-install-recommends"] + missing
    if subprocess.call(install, env=env) != 0:
        subprocess.check_call(sudo + ["apt-get", "update"], env=env)
        subprocess.check_call(install, env=env)


def build_image(work, cli, pool, size_mib, seed):
    image = os.path.join(work, "hfsscan-%d-%d.img" % (seed, size_mib))
    manifest_path = image + ".manifest.json"
    if os.path.exists(manifest_path) and os.path.exists(image):
        with open(manifest_path) as f:
            manifest = json.load(f)
        if manifest.get("version") == IMAGE_VERSION and manifest["files"]:
            return image, manifest
    rng = random.Random("hfs-image-%d" % seed)
    total = size_mib * (1 << 20) // BLOCK
    files = [dict(f) for f in pool]
    rng.shuffle(files)
    for i, f in enumerate(files):
        f["decoy"] = i % 3 == 2  # a third of the pool lies in used blocks
    blocks_of = lambda path: (os.path.getsize(path) + BLOCK - 1) // BLOCK
    first = 16  # after block 0 (header) and the allocation file
    last = total - 2  # the extents and catalog B-trees take the last two blocks
    budget = int((last - first) * 0.85) - sum(blocks_of(f["path"]) for f in files)
    per_gap = max(budget // (len(files) + 1), 0)
    plan = ["volume %d %d" % (total, BLOCK)]
    block = first
    planted = []
    for i, f in enumerate(files):
        gap = int(per_gap * rng.uniform(0.2, 1.8))
        if gap > 0:
            if rng.random() < 0.85:
                plan.append("fill %d %d %d" % (block, gap, rng.randint(1, 2**62)))
            if rng.random() < 0.5:
                plan.append("used %d %d" % (block, gap))
            block += gap
        n = blocks_of(f["path"])
        if block + n > last:
            break
        plan.append("file %d %s" % (block, f["path"]))
        if f["decoy"]:
            plan.append("used %d %d" % (block, n))
        else:
            with open(f["path"], "rb") as src:
                head = src.read(SECTOR)
            planted.append({"type": deepscan.TYPE_OF[f["kind"]], "kind": f["kind"],
                            "name": os.path.basename(f["path"]), "start_byte": block * BLOCK,
                            "size": os.path.getsize(f["path"]), "sha256": deepscan.sha256_file(f["path"]),
                            "head": hashlib.sha1(head).hexdigest(), "deleted": True, "fragmented": False,
                            "overwritten": False})
        block += n
    plan_path = image + ".plan"
    with open(plan_path, "w") as out:
        out.write("\n".join(plan) + "\n")
    subprocess.run([cli, "make-image", plan_path, image], check=True)
    manifest = {"version": IMAGE_VERSION, "seed": seed, "size_mib": size_mib, "files": planted,
                "decoys": sum(f["decoy"] for f in files)}
    with open(manifest_path, "w") as out:
        json.dump(manifest, out, indent=0)
    return image, manifest


def tool_commands(scan_cli, image, out):
    return {
        "ours": [scan_cli, "--bundle", "HFS", image, out],
        "blkls": ["sh", "-c", 'exec blkls -A "$0" > /dev/null', image],
        # bench/deepscan's command: the whole image, every file type.
        "photorec": ["photorec", "/log", "/d", os.path.join(out, "recup"), "/cmd", image,
                     "partition_none,options,paranoid,fileopt,everything,enable,search"],
        "dd": ["dd", "if=" + image, "of=/dev/null", "bs=1M"],
    }


def free_bytes_blkls(image):
    """What blkls -A copies, in bytes: the free blocks the Sleuth Kit reads from the allocation file."""
    p = subprocess.Popen(["blkls", "-A", image], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    count = 0
    while True:
        chunk = p.stdout.read(1 << 20)
        if not chunk:
            break
        count += len(chunk)
    err = p.stderr.read().decode(errors="replace").strip()
    return count, p.wait(), err


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="build folder holding bench/hfsscan/hfs_scan_bench, "
                        "bench/deepscan/quenlo_deepscan and Quenlo.app")
    parser.add_argument("--cli", help="path of hfs_scan_bench (default: from --build)")
    parser.add_argument("--scan-cli", help="path of quenlo_deepscan (default: from --build)")
    parser.add_argument("--app", help="the application folder with the HFS bundle (default: from --build)")
    parser.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/var/tmp"), "quenlo-hfsscan-bench"),
                        help="where the pool and the image are kept between runs")
    parser.add_argument("--out", default="/dev/shm/quenlo-hfsscan-out", help="tmpfs folder for the tools' outputs")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--per-type", type=int, default=20, help="pool files per type")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=3600)
    parser.add_argument("--tools", default="ours,blkls,photorec,dd")
    args = parser.parse_args()
    if args.build:
        args.cli = args.cli or os.path.join(args.build, "bench/hfsscan/hfs_scan_bench")
        args.scan_cli = args.scan_cli or os.path.join(args.build, "bench/deepscan/quenlo_deepscan")
        args.app = args.app or os.path.join(args.build, "Quenlo.app")
    if not (args.cli and os.path.exists(args.cli)):
        parser.error("hfs_scan_bench not found: give --build or --cli")
    args.cli = os.path.abspath(args.cli)
    if "ours" in args.tools.split(",") and not (args.scan_cli and os.path.exists(args.scan_cli)):
        parser.error("quenlo_deepscan not found: give --build or --scan-cli")
    args.scan_cli = os.path.abspath(args.scan_cli) if args.scan_cli else None
    if args.app:
        os.environ["QUENLO_APP_BUNDLE"] = os.path.abspath(args.app)
    tools = args.tools.split(",")
    ensure_tools({t: p for t, p in {"blkls": "sleuthkit", "photorec": "testdisk"}.items() if t in tools})

    os.makedirs(args.work, exist_ok=True)
    t0 = time.monotonic()
    pool_dir = os.path.join(args.work, "pool-%d" % args.seed)
    pool = deepscan.make_pool(pool_dir, args.per_type, args.seed)
    image, manifest = build_image(args.work, args.cli, pool, args.size_mib, args.seed)
    manifest["pool"] = pool_dir
    image_bytes = os.path.getsize(image)
    files = manifest["files"]
    print("image %s: %.0f MiB, %d planted files in free blocks, %d live decoys; ready in %.0f s"
          % (image, image_bytes / 2**20, len(files), manifest["decoys"], time.monotonic() - t0))
    if "blkls" in tools:
        free, status, err = free_bytes_blkls(image)
        print("  blkls -A copies %.0f MiB of free blocks (exit %s%s)" % (free / 2**20, status, ", " + err if err else ""))
    for tool in tools:
        print("  %-9s $ %s" % (tool, " ".join(tool_commands(args.scan_cli, image, os.path.join(args.out, "<tool>"))[tool])))

    results = {}
    for tool in tools:
        out = os.path.join(args.out, tool)
        walls, last = [], None
        for _ in range(args.runs):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            deepscan.preread(image)
            last = deepscan.timed(tool_commands(args.scan_cli, image, out)[tool], out, args.timeout)
            walls.append(last["wall"])
        if last["status"] not in (0, "timeout") and tool != "ours":
            print("%s exited with %s" % (tool, last["status"]), file=sys.stderr)
        if tool == "ours":
            print("  ours: " + last["output"].decode(errors="replace").strip())
        scored = deepscan.score(out, manifest) if tool in ("ours", "photorec") else (None, 0, 0, 0)
        results[tool] = {"wall": statistics.median(walls), "scored": scored}

    mb = image_bytes / 1e6
    ours = results.get("ours")
    print("\n%-9s %6s %6s %6s %6s %6s %8s %8s %7s" % (
        "tool", "exact", "prefix", "trunc", "missed", "falseP", "wall s", "MB/s", "ours x"))
    for tool, r in results.items():
        status, fps, _, _ = r["scored"]
        counts = ["-"] * 4 if status is None else [status.count(k) for k in ("exact", "prefix", "truncated", "missed")]
        ratio = (r["wall"] / ours["wall"]) if ours and ours["wall"] > 0 else float("nan")
        print("%-9s %6s %6s %6s %6s %6s %8.2f %8.0f %7.2f" % (
            tool, *counts, "-" if status is None else fps, r["wall"], mb / r["wall"] if r["wall"] else 0, ratio))
    print("(ours x: the tool's wall time over ours; MB/s over the whole image of %.0f MB; ours includes the save)" % mb)
    for tool, r in results.items():
        status = r["scored"][0]
        if status is None:
            continue
        missed = {}
        for st, f in zip(status, files):
            if st != "exact":
                missed[f["kind"]] = missed.get(f["kind"], 0) + 1
        print("%s, not byte-exact by kind: %s" % (tool, ", ".join("%s %d" % kv for kv in sorted(missed.items())) or "none"))


if __name__ == "__main__":
    main()
