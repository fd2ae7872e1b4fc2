#!/usr/bin/env python3
"""Recovery benchmark: deleted files saved byte-exact under their own name, Quenlo against tsk_recover.

For FAT12, FAT16 and FAT32, formats an image with mkfs.fat, fills it with mtools (a few hundred files of
1 byte to a few MiB in nested folders, long, 8.3, lower-case and non-ASCII names), deletes most of them
with mdel and mdeltree, then
  - runs recovery_bench: the plug-in bundle of that FAT type, loaded by path, does the normal scan and
    saves every reported file with RecoverForPreview under its folder path and name (a type whose bundle
    is not in the build is skipped, and the table says so);
  - runs `tsk_recover -e` of the Sleuth Kit on the same image;
and compares both outputs with the original bytes of every deleted file. Prints a table, and for every
deleted file Quenlo does not save byte-exact under its own name, why.

Usage: bench/recovery/run.py [--build DIR] [--work DIR] [--seed N]
Installs the Debian package sleuthkit when tsk_recover is missing (needs root or sudo); needs dosfstools
and mtools.
"""
import argparse
import collections
import hashlib
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

import fatwalk

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MiB = 1 << 20

# Per FAT type: image size, number of files, largest random size. mkfs.fat picks the cluster size.
VOLUMES = [
    ("FAT12", dict(size_mib=16, files=150, max_bytes=1 * MiB)),
    ("FAT16", dict(size_mib=128, files=250, max_bytes=3 * MiB)),
    ("FAT32", dict(size_mib=256, files=300, max_bytes=4 * MiB)),
]
# Sizes every volume holds once, around sector, cluster and copy-piece edges (82 bytes is never recorded
# by the normal scan, by design).
EDGE_SIZES = [1, 2, 81, 82, 83, 511, 512, 513, 2047, 2048, 2049, 4095, 4096, 4097, 32768, 32769,
              1048575, 1048576, 1048577]

FOLDERS = [
    "DCIM", "DCIM/100MEDIA", "DCIM/101MEDIA",
    "Documents", "Documents/Work", "Documents/Work/2024 Reports", "Documents/Work/2024 Reports/Quarter one",
    "Documents/Private letters",
    "Music", "Music/The Long Band Name", "Music/The Long Band Name/First album (remastered edition)",
    "Camera Uploads", "tmp", "Café und Grüße",
]
# Deleted with mdeltree, whole; of the rest, every other file is deleted with mdel.
DELETED_TREES = ["DCIM/100MEDIA", "Documents/Work", "Music"]
# Share of the files each folder gets ("" is the root); DCIM/100MEDIA gets enough to need several
# directory clusters.
WEIGHTS = {"": 3, "DCIM/100MEDIA": 8, "DCIM/101MEDIA": 3, "Documents": 2, "Documents/Work": 2,
           "Documents/Work/2024 Reports": 2, "Documents/Work/2024 Reports/Quarter one": 2,
           "Documents/Private letters": 2, "Music": 1, "Music/The Long Band Name": 1,
           "Music/The Long Band Name/First album (remastered edition)": 3, "Camera Uploads": 3,
           "tmp": 2, "Café und Grüße": 1, "DCIM": 1}


def name_for(folder, n, rng):
    """A file name in the style of the folder: camera 8.3 names, long names, lower-case 8.3, non-ASCII."""
    if folder.startswith("DCIM"):
        return "IMG_%04d.JPG" % n
    if folder.startswith("Documents"):
        return rng.choice(["Quarterly report %d - final version.pdf", "Letter to the landlord %d.docx",
                           "budget %d.xlsx", "Minutes of meeting number %d.odt"]) % n
    if folder.startswith("Music"):
        return "%02d - Track title number %d.mp3" % (n % 100, n)
    if folder == "Camera Uploads":
        return "Photo 2024-05-%02d %02d.%02d.%02d.jpg" % (1 + n % 28, n % 24, n % 60, (n * 7) % 60)
    if folder == "tmp":
        return "notes%d.txt" % n  # lower-case 8.3: a short entry with the case flags, no long name
    if folder == "Café und Grüße":
        return rng.choice(["Café menu %d.txt", "Grüße aus Köln %d.txt", "naïve résumé %d.pdf"]) % n
    return rng.choice(["README%d.TXT", "archive.%d.tar.gz",
                       "A rather long file name that goes on and on to see what happens with it %d.txt",
                       "Mixed Case %d.Txt", "x%d"]) % n


def plan(files, max_bytes, rng):
    """The files of one volume: {path inside the volume: size}."""
    folders = list(WEIGHTS)
    weights = [WEIGHTS[f] for f in folders]
    out = {}
    n = 0
    while len(out) < files:
        folder = rng.choices(folders, weights)[0]
        path = (folder + "/" if folder else "") + name_for(folder, n, rng)
        n += 1
        if path.lower() in {p.lower() for p in out}:
            continue
        size = EDGE_SIZES[len(out)] if len(out) < len(EDGE_SIZES) else \
            max(1, int(math.exp(rng.uniform(0, math.log(max_bytes)))))
        out[path] = min(size, max_bytes)
    return out


def content(path, size):
    """Pseudo-random bytes, different for every file, the same in every run."""
    seed = hashlib.sha256(path.encode()).digest()
    return random.Random(seed).randbytes(size)


def mtools_env():
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C.UTF-8", LANG="C.UTF-8")
    env.pop("MTOOLS_NO_VFAT", None)
    return env


def run(argv, **kw):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if done.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(argv[:4]), done.returncode,
                                            done.stdout.decode(errors="replace"),
                                            done.stderr.decode(errors="replace")))
    return done.stdout.decode(errors="replace")


def make_volume(kind, spec, work, rng):
    """Formats, fills and deletes; returns (image, {path: bytes} of the deleted files, cluster bytes,
    number of files written)."""
    image = os.path.join(work, kind.lower() + ".img")
    staging = os.path.join(work, kind.lower() + "-originals")
    with open(image, "wb") as f:
        f.truncate(spec["size_mib"] * MiB)
    run(["mkfs.fat", "-F", kind[3:], "-i", "51E70003", "-n", "RECOVERY", image])
    env = mtools_env()
    files = plan(spec["files"], spec["max_bytes"], rng)
    run(["mmd", "-i", image] + ["::/" + f for f in FOLDERS], env=env)
    by_folder = collections.defaultdict(list)
    for path, size in files.items():
        local = os.path.join(staging, path)
        os.makedirs(os.path.dirname(local), exist_ok=True)
        with open(local, "wb") as f:
            f.write(content(path, size))
        by_folder[os.path.dirname(path)].append(local)
    for folder in [""] + FOLDERS:  # parents before children, files in plan order
        if by_folder[folder]:
            run(["mcopy", "-i", image, "-Q"] + by_folder[folder] + ["::/" + folder + ("/" if folder else "")],
                env=env)

    deleted = {}
    in_tree = lambda p: any(p.startswith(t + "/") for t in DELETED_TREES)
    singles = [p for p in files if not in_tree(p)][::2]
    run(["mdel", "-i", image] + ["::/" + p for p in singles], env=env)
    for tree in DELETED_TREES:
        run(["mdeltree", "-i", image, "::/" + tree], env=env)
    for p in files:
        if in_tree(p) or p in singles:
            deleted[p] = content(p, files[p])
    boot = open(image, "rb").read(16)
    cluster = int.from_bytes(boot[11:13], "little") * boot[13]
    return image, deleted, cluster, len(files)


def forget_next_free(image):
    """Sets the FAT32 FSInfo next-free hint to 'unknown', so mtools looks for free clusters from the start
    and fills the holes that deletes left."""
    with open(image, "r+b") as f:
        boot = f.read(64)
        bps = int.from_bytes(boot[11:13], "little")
        fsinfo = int.from_bytes(boot[48:50], "little")
        f.seek(fsinfo * bps + 492)
        f.write(b"\xff\xff\xff\xff")


def cluster_bytes(image):
    boot = open(image, "rb").read(16)
    return int.from_bytes(boot[11:13], "little") * boot[13]


def make_fragmented(work, rng, files=60):
    """FAT32, 256 MiB: each file written into the hole a deleted file left before a kept photo and on
    behind it (the next-free hint cleared before each write, as a card used for months), then deleted.
    Returns what make_volume returns; the deleted files are the fragmented ones (the holes' bytes are gone)."""
    image = os.path.join(work, "frag32.img")
    with open(image, "wb") as f:
        f.truncate(256 * MiB)
    run(["mkfs.fat", "-F", "32", "-i", "51E70004", "-n", "FRAGMENTED", image])
    env = mtools_env()
    run(["mmd", "-i", image, "::/DCIM"], env=env)
    staging = os.path.join(work, "frag32-originals")
    os.makedirs(staging, exist_ok=True)
    deleted = {}

    def put(path, size):
        local = os.path.join(staging, path.replace("/", "_"))
        with open(local, "wb") as f:
            f.write(content(path, size))
        forget_next_free(image)
        run(["mcopy", "-i", image, "-Q", local, "::/" + path], env=env)

    for i in range(files):
        hole = "DCIM/hole %d.tmp" % i
        put(hole, rng.randint(2, 40) * 4096 - rng.randint(0, 4000))
        put("DCIM/Kept photo %d.jpg" % i, rng.randint(1, 60) * 4096 - rng.randint(0, 4000))
        run(["mdel", "-i", image, "::/" + hole], env=env)
        path = "DCIM/Holiday %d.jpg" % i
        put(path, rng.randint(50, 120) * 4096 - rng.randint(0, 4000))
        deleted[path] = content(path, os.path.getsize(os.path.join(staging, path.replace("/", "_"))))
    run(["mdel", "-i", image] + ["::/" + p for p in deleted], env=env)
    return image, deleted, cluster_bytes(image), 3 * files


def make_deleted_folder(work, name, size_mib, sectors_per_cluster, files=300):
    """FAT32: one folder of `files` files with long names that grew to its full size before its files got
    their data (its clusters one after another), deleted with mdeltree."""
    image = os.path.join(work, name + ".img")
    with open(image, "wb") as f:
        f.truncate(size_mib * MiB)
    run(["mkfs.fat", "-F", "32", "-s", str(sectors_per_cluster), "-i", "51E70005", "-n", "FOLDER", image])
    env = mtools_env()
    folder = "Trip photos"
    run(["mmd", "-i", image, "::/" + folder], env=env)
    empty = os.path.join(work, name + "-empty")
    staging = os.path.join(work, name + "-originals")
    os.makedirs(empty, exist_ok=True)
    os.makedirs(staging, exist_ok=True)
    deleted = {}
    for i in range(files):
        path = "%s/Photo number %03d.jpg" % (folder, i)
        open(os.path.join(empty, os.path.basename(path)), "wb").close()
        size = 1 + (i * 7919) % 60000
        with open(os.path.join(staging, os.path.basename(path)), "wb") as f:
            f.write(content(path, size))
        deleted[path] = content(path, size)
    names = sorted(os.listdir(empty))
    run(["mcopy", "-i", image, "-Q"] + [os.path.join(empty, n) for n in names] + ["::/" + folder + "/"], env=env)
    run(["mcopy", "-i", image, "-Q", "-D", "o"] + [os.path.join(staging, n) for n in names] +
        ["::/" + folder + "/"], env=env)
    run(["mdeltree", "-i", image, "::/" + folder], env=env)
    return image, deleted, cluster_bytes(image), files


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def index_tree(root):
    """sha256 of file content -> relative paths (bytes), for finding right bytes under another name."""
    index = collections.defaultdict(list)
    for folder, _, names in os.walk(os.fsencode(root)):
        for name in names:
            full = os.path.join(folder, name)
            if os.path.isfile(full) and not os.path.islink(full):
                index[hashlib.sha256(read(full)).digest()].append(os.path.relpath(full, os.fsencode(root)))
    return index


def unescape(field):
    return re.sub(rb"\\(.)", lambda m: {b"t": b"\t", b"n": b"\n", b"\\": b"\\"}[m.group(1)], field)


def score(root, deleted):
    """(exact, right bytes under another path, index) of one tool's output against the deleted files."""
    index = index_tree(root)
    exact = other = 0
    for path, data in deleted.items():
        if read(os.path.join(os.fsencode(root), path.encode())) == data:
            exact += 1
        elif hashlib.sha256(data).digest() in index:
            other += 1
    return exact, other, index


def narrow(text):
    """The engine's narrow form of a long name: the low byte of each UTF-16 unit."""
    units = text.encode("utf-16-le")
    return bytes(units[0::2])


# The ways a reported name can differ from the file's own name, and where the engine does it.
NAME_CAUSES = {
    "upper": "the 8.3 entry's lower-case flags (byte 12, 0x08 name, 0x10 extension) are not applied "
             "(FATBase/DirEntry.cpp:134 ShortDisplayName)",
    "tilde": "a deleted 8.3-only entry lost its first byte to 0xE5, shown as '~' (unknowable; "
             "FATBase/Reports.cpp:96)",
    "dot": "an 8.3 name without extension keeps the '.' (FATBase/DirEntry.cpp:144, the display rule)",
    "narrow": "a non-ASCII long name is narrowed to the low byte of each UTF-16 unit, Latin-1 bytes, not "
              "UTF-8 (FATBase/DirEntry.cpp:102 NarrowLongName); the found-file records carry no wide name "
              "(FATBase/Reports.cpp:80 ConvertVector leaves m_wszName empty)",
}
TRANSFORMS = ["upper", "tilde", "dot", "narrow"]


def transformed(name, combo):
    if "upper" in combo:
        name = name.upper()
    if "tilde" in combo:
        name = "~" + name[1:]
    if "dot" in combo:
        name += "."
    return narrow(name) if "narrow" in combo else name.encode()


def name_causes(own, saved):
    """Causes (keys of NAME_CAUSES) that turn the path `own` (str) into `saved` (bytes), or None."""
    own_parts, saved_parts = own.split("/"), saved.split(b"/")
    if len(own_parts) != len(saved_parts):
        return None
    combos = sorted((tuple(t for i, t in enumerate(TRANSFORMS) if mask >> i & 1) for mask in range(16)),
                    key=len)
    causes = set()
    for o, s in zip(own_parts, saved_parts):
        combo = next((c for c in combos if transformed(o, c) == s), None)
        if combo is None:
            return None
        causes.update(combo)
    return causes


def explain_ours(image, root, manifest, deleted, index):
    """Why each deleted file is not saved byte-exact under its own name by Quenlo: [(path, reason, detail)]."""
    rows = []
    for line in open(manifest, "rb").read().splitlines():
        rc, size, cluster, reported, saved = line.split(b"\t")
        rows.append(dict(rc=int(rc), size=int(size), cluster=int(cluster), reported=unescape(reported),
                         saved=unescape(saved)))
    by_reported = {r["reported"]: r for r in rows}
    volume = fatwalk.Volume(image)
    where = {}
    for kind, found in (("walk", volume.walk()), ("orphan", volume.orphans())):
        for f in found:
            data = volume.read(f["cluster"], f["size"])
            where.setdefault(hashlib.sha256(data).digest(), (kind, f))
    reasons = []
    for path, data in sorted(deleted.items()):
        if read(os.path.join(os.fsencode(root), path.encode())) == data:
            continue
        digest = hashlib.sha256(data).digest()
        r = by_reported.get(b"/" + path.encode())
        detail = ""
        if r is not None:
            got = read(os.path.join(os.fsencode(root), r["saved"]))
            if r["rc"] != 0:
                why, detail = "reported under its own name; RecoverForPreview failed", "result %d" % r["rc"]
            elif got is None or len(got) != len(data):
                why = "reported under its own name; saved with the wrong size"
                detail = "%s bytes of %d" % ("no" if got is None else len(got), len(data))
            else:
                why = "reported under its own name; bytes differ"
                detail = "first cluster %d, from offset %d" % (
                    r["cluster"], next(i for i in range(len(data)) if got[i] != data[i]))
        elif digest in index:
            saved = index[digest][0]
            causes = name_causes(path, saved)
            why = "saved under another name: " + ("; ".join(NAME_CAUSES[c] for c in TRANSFORMS if c in causes)
                                                  if causes else "right bytes, other name")
            detail = "saved as " + saved.decode("utf-8", errors="backslashreplace")
        else:
            kind, f = where.get(digest, (None, None))
            if kind == "orphan" and f["first"]:
                why = ("not reported: its folder's entry lies in a later cluster of a deleted folder (see "
                       "below), so the folder is never entered")
            elif kind == "orphan":
                why = ("not reported: its entry lies in a later cluster of a deleted folder that the walk "
                       "does not reach: a deleted folder goes on into the next free clusters only while they "
                       "read as directory entries, and a free cluster of other data before it ends the folder "
                       "(FATBase/FolderCursor.cpp, NextDeletedFolderCluster)")
            elif kind == "walk" and len(data) == 82:
                why = "not reported: 82 bytes, never recorded by the normal scan (FATBase/NormalScan.cpp:145, " \
                      "as designed)"
            elif kind == "walk":
                why, detail = "NOT REPORTED although the walk reaches its entry", f["path"]
            else:
                why = "not reported; its entry was not found on the image"
        reasons.append((path, why, detail))
    return reasons


def ensure_sleuthkit():
    if shutil.which("tsk_recover"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = sudo + ["apt-get", "install", "-y", "sleuthkit"]
    if subprocess.call(install, env=env) != 0:
        subprocess.check_call(sudo + ["apt-get", "update"], env=env)
        subprocess.check_call(install, env=env)


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.check_call(["cmake", "-S", REPO, "-B", build_dir, "-G", "Ninja"])
    subprocess.check_call(["cmake", "--build", build_dir, "--target", "recovery_bench"])
    return os.path.join(build_dir, "bench", "recovery", "recovery_bench")


def bundle_for(build_dir, kind):
    for name in (kind, kind.capitalize()):  # "FAT16.bundle" or "Fat16.bundle"
        path = os.path.join(build_dir, "Quenlo.app/Contents/PlugIns", name + ".bundle")
        if os.path.isdir(path):
            return path
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("QUENLO_BUILD_DIR", os.path.join(REPO, "build")))
    parser.add_argument("--work", help="folder for images and outputs (default: a temporary one, removed)")
    parser.add_argument("--seed", type=int, default=2024)
    args = parser.parse_args()
    for tool in ("mkfs.fat", "mcopy", "mdel", "mdeltree"):
        if not shutil.which(tool):
            sys.exit("missing %s (Debian dosfstools, mtools): run tools/setup.sh" % tool)
    ensure_sleuthkit()
    build_dir = os.path.abspath(args.build)
    cli = build(build_dir)
    work = args.work or tempfile.mkdtemp(prefix="quenlo-recovery-")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(args.seed)
    table, details = [], []
    try:
        volumes = [(kind, kind, lambda kind=kind, spec=spec: make_volume(kind, spec, work, rng))
                   for kind, spec in VOLUMES]
        volumes += [
            ("FRAG32", "FAT32", lambda: make_fragmented(work, rng)),
            ("DIR32-4K", "FAT32", lambda: make_deleted_folder(work, "dir32-4k", 300, 8)),
            ("DIR32-512", "FAT32", lambda: make_deleted_folder(work, "dir32-512", 64, 1)),
        ]
        for kind, fat, make in volumes:
            image, deleted, cluster, total = make()
            row = dict(kind=kind, cluster=cluster, files=total, deleted=len(deleted),
                       reachable=len(fatwalk.Volume(image).walk()))

            tsk_out = os.path.join(work, kind.lower() + "-tsk")
            start = time.perf_counter()
            run(["tsk_recover", "-e", image, tsk_out])
            row["tsk_seconds"] = time.perf_counter() - start
            row["tsk_exact"], row["tsk_other"], _ = score(tsk_out, deleted)

            bundle = bundle_for(build_dir, fat)
            if bundle is None:
                row["ours"] = "no %s bundle in this build" % kind
            else:
                ours_out = os.path.join(work, kind.lower() + "-quenlo")
                os.makedirs(ours_out, exist_ok=True)
                manifest = os.path.join(work, kind.lower() + "-quenlo.tsv")
                start = time.perf_counter()
                out = run([cli, bundle, image, ours_out, manifest])
                row["ours_seconds"] = time.perf_counter() - start
                keys = dict(l.split("=", 1) for l in out.splitlines() if "=" in l)
                row["ours_reported"], row["ours_saved"] = int(keys["reported"]), int(keys["saved"])
                row["ours_exact"], row["ours_other"], index = score(ours_out, deleted)
                reasons = explain_ours(image, ours_out, manifest, deleted, index)
                details.append((kind, reasons))
                with open(os.path.join(work, kind.lower() + "-quenlo-failures.txt"), "w") as f:
                    for path, why, detail in reasons:
                        f.write("%s\t%s\t%s\n" % (path, why, detail))
            table.append(row)

        print()
        print("Deleted files saved byte-exact under their own folder path and name (seed %d)" % args.seed)
        print()
        print("%-9s %7s %5s %7s %9s | %-40s | %s" % (
            "image", "cluster", "files", "deleted", "reachable", "Quenlo: reported saved EXACT other-name",
            "tsk_recover -e: EXACT other-name"))
        for r in table:
            if "ours" in r:
                ours = "%-40s" % r["ours"]
            else:
                ours = "%8d %5d %5d %10d  %5.2f s" % (r["ours_reported"], r["ours_saved"], r["ours_exact"],
                                                     r["ours_other"], r["ours_seconds"])
            print("%-9s %7d %5d %7d %9d | %s | %5d %10d  %5.2f s" % (
                r["kind"], r["cluster"], r["files"], r["deleted"], r["reachable"], ours, r["tsk_exact"],
                r["tsk_other"], r["tsk_seconds"]))
        print()
        print("reachable: deleted files whose entry a directory walk reaches (a deleted folder read through its")
        print("first cluster only). EXACT: the file's bytes under its own path. other-name: its bytes only")
        print("under another path. Quenlo saves what its normal scan reports (files, not folders); tsk_recover")
        print("-e also finds entries in lost directory clusters (named by their 8.3 entry, in $OrphanFiles).")
        for kind, reasons in details:
            print()
            print("%s: %d deleted files Quenlo does not save byte-exact under their own name"
                  % (kind, len(reasons)))
            groups = collections.defaultdict(list)
            for path, key, why in reasons:
                groups[key].append((path, why))
            for key, group in sorted(groups.items(), key=lambda g: -len(g[1])):
                print("  %d x %s" % (len(group), key))
                for path, why in group[:5]:
                    print("      %s%s" % (path, "  (%s)" % why if why else ""))
                if len(group) > 5:
                    print("      ... and %d more" % (len(group) - 5))
        if args.work:
            print()
            print("images, originals and outputs are in", work)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
