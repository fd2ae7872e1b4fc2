#!/usr/bin/env python3
"""Deep-scan benchmark: our deep scan (through the Fat32 bundle) against photorec, foremost -q and scalpel,
with dd as the read limit, side by side on one page-cached FAT32 image with a few hundred planted files.

The image is built by a seeded, reproducible recipe (mkfs.fat + mtools): planted files of the common types
between random filler and zero runs, about half of them deleted, a few fragmented, a few partly overwritten,
and some decoys (stray headers inside filler). The ground truth is a manifest of type, start byte, size and
sha256 per planted file. Each tool writes to its own tmpfs folder; every run starts with the image pre-read.
Printed per tool: files recovered byte-exact, with the original as a prefix, truncated, missed, false
positives, duplicates, bytes written, wall time (median of the runs), CPU, peak RSS and MB/s, and our ratio to
each; then a table per type.

    bench/deepscan/run.py --build /tmp/b-rel            # image and pool cached in --work
    bench/deepscan/run.py --build /tmp/b-rel --runs 1 --tools ours,dd

Needs: mkfs.fat, mtools, ImageMagick, exiftool, sox, lame, ffmpeg, zip, gcab, gzip, the MinGW compiler;
testdisk (photorec), foremost, scalpel for the other carvers. Benchmarks are no tests and never run in CI.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zipfile

VOLUME_ID = "51e70002"
POOL_VERSION = 4
IMAGE_VERSION = 4
SECTOR = 512

# ---------------------------------------------------------------------------------------------------------
# Planted files


def run(argv, cwd=None, stdin=None, stdout=subprocess.DEVNULL):
    subprocess.run(argv, cwd=cwd, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, check=True)


def make_pdf(path, rng, incremental):
    text = "BT /F1 %d Tf 30 100 Td (Planted page %d) Tj ET" % (rng.randint(10, 30), rng.randint(0, 10**6))
    body = [b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"]
    offsets = []

    def obj(content):
        offsets.append(sum(len(b) for b in body))
        body.append(b"%d 0 obj\n%s\nendobj\n" % (len(offsets), content))

    obj(b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    obj(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>")
    filler = bytes(rng.choice(b"abcdefgh ") for _ in range(rng.randint(200, 40000)))
    stream = text.encode() + b"\n% " + filler
    obj(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream))
    obj(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")

    def xref_section(first, entries):
        out = b"xref\n%d %d\n" % (first, len(entries))
        for off, gen, kind in entries:
            out += b"%010d %05d %s \n" % (off, gen, kind)
        return out

    xref = sum(len(b) for b in body)
    body.append(xref_section(0, [(0, 65535, b"f")] + [(o, 0, b"n") for o in offsets]))
    body.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref))
    if incremental:  # an update that replaces the content stream
        update = b"(Updated page) Tj"
        off = sum(len(b) for b in body)
        body.append(b"4 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (len(update), update))
        xref2 = sum(len(b) for b in body)
        body.append(xref_section(4, [(off, 0, b"n")]))
        body.append(b"trailer\n<< /Size %d /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n"
                    % (len(offsets) + 1, xref, xref2))
    with open(path, "wb") as f:
        f.write(b"".join(body))


def make_midi(path, rng):
    events = b""
    for _ in range(rng.randint(50, 2000)):
        note = rng.randint(40, 90)
        events += b"\x00\x90" + bytes([note, 100]) + b"\x60\x80" + bytes([note, 0])
    events += b"\x00\xff\x2f\x00"
    track = b"MTrk" + struct.pack(">I", len(events)) + events
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + track)


def make_zip(path, rng, large, comment):
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        for i in range(rng.randint(1, 5)):
            size = rng.randint(200000, 2000000) if large else rng.randint(500, 20000)
            data = bytes(rng.choice(b"lorem ipsum dolor sit amet\n") for _ in range(size // 8)) * 8
            info = zipfile.ZipInfo("doc%d.txt" % i, date_time=(2020, 1, 1, 0, 0, 0))
            z.writestr(info, data)
        if comment:
            z.comment = b"planted archive %d" % rng.randint(0, 10**6)


def exe_source(rng):
    pad = rng.randint(1000, 300000)
    return ("#include <stdio.h>\nstatic const char pad[%d] = {%d};\n"
            "int main(int argc, char** argv) { puts(pad + argc); return %d; }\n" % (pad, rng.randint(1, 9),
                                                                                      rng.randint(0, 9)))


def sox_wave(path, rng, rate, channels):
    run(["sox", "-R", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "synth",
         "%.2f" % rng.uniform(0.3, 6.0), "sine", str(rng.randint(200, 2000))])


def generate(kind, index, folder, seed):
    """Makes planted file `index` of `kind` in `folder`; returns its path."""
    rng = random.Random("%s-%d-%d" % (kind, index, seed))
    base = os.path.join(folder, "%s%03d" % (kind, index))
    sizes = [(160, 120), (320, 240), (640, 480), (1024, 768)]
    w, h = sizes[index % len(sizes)]
    plasma = ["convert", "-seed", str(rng.randint(1, 10**6)), "-size", "%dx%d" % (w, h), "plasma:fractal"]
    if kind in ("jpeg", "exif"):
        path = base + ".jpg"
        run(plasma + ["-quality", str(rng.randint(60, 95)), path])
        if kind == "exif":
            run(["exiftool", "-q", "-overwrite_original", "-Make=Quenlo", "-Model=Bench%d" % index,
                 "-DateTimeOriginal=2020:01:01 00:00:00", path])
    elif kind == "png":
        path = base + ".png"
        run(plasma + [path])
    elif kind == "gif":
        path = base + ".gif"
        run(plasma[:4] + ["%dx%d" % (w // 2, h // 2), "plasma:fractal", path])
    elif kind == "bmp":  # information headers of 40 (BMP3), 124 (the default) and 108 bytes (no intent)
        path = base + ".bmp"
        header = [["BMP3:"], ["BMP:"], ["-intent", "Undefined", "BMP:"]][index % 3]
        run(plasma[:4] + ["%dx%d" % (w // 2, h // 2), "plasma:fractal"] + header[:-1] + [header[-1] + path])
    elif kind == "tiff":
        path = base + ".tif"
        run(plasma[:4] + ["%dx%d" % (w // 2, h // 2), "plasma:fractal", "-compress", "none", path])
    elif kind == "pdf":
        path = base + ".pdf"
        make_pdf(path, rng, incremental=index % 3 == 0)
    elif kind == "zip":
        path = base + ".zip"
        make_zip(path, rng, large=index % 4 == 0, comment=index % 2 == 0)
    elif kind == "wav":
        path = base + ".wav"
        sox_wave(path, rng, rng.choice([8000, 22050, 44100]), rng.choice([1, 2]))
    elif kind == "aiff":
        path = base + ".aiff"
        sox_wave(base + ".tmp.wav", rng, 22050, 1)
        run(["sox", base + ".tmp.wav", "--comment", "", path])
        os.unlink(base + ".tmp.wav")
    elif kind == "mp3":  # ID3v2 and ID3v1 tags, ID3v2 only, no tags
        path = base + ".mp3"
        sox_wave(base + ".tmp.wav", rng, 22050, 1)
        tags = [["--tt", "Planted %d" % index, "--ta", "Bench", "--add-id3v2"],
                ["--tt", "Planted %d" % index, "--id3v2-only"], []][index % 3]
        run(["lame", "--quiet"] + tags + [base + ".tmp.wav", path])
        os.unlink(base + ".tmp.wav")
    elif kind in ("avi", "mov", "mp4"):
        path = base + "." + kind
        run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc=size=%dx%d:rate=10:duration=%.1f" % (w // 2, h // 2, rng.uniform(0.5, 4)),
             "-c:v", "mpeg4", "-q:v", str(rng.randint(2, 10)), "-fflags", "+bitexact", "-flags", "+bitexact", path])
    elif kind == "exe":
        path = base + ".exe"
        with open(base + ".c", "w") as f:
            f.write(exe_source(rng))
        run(["x86_64-w64-mingw32-gcc", "-O1", "-s", base + ".c", "-o", path])
        os.unlink(base + ".c")
    elif kind == "cab":
        path = base + ".cab"
        src = base + ".txt"
        with open(src, "wb") as f:
            f.write(bytes(rng.choice(b"cabinet text \n") for _ in range(rng.randint(1000, 200000))))
        run(["gcab", "-c", "-z", path, os.path.basename(src)], cwd=folder)
        os.unlink(src)
    elif kind == "midi":
        path = base + ".mid"
        make_midi(path, rng)
    elif kind == "gz":  # one member, two members, one member with its file name (a "GZIP" header)
        path = base + ".gz"
        data = bytes(rng.choice(b"compressible text ") for _ in range(rng.randint(2000, 400000)))
        if index % 3 == 2:
            with open(base + ".txt", "wb") as f:
                f.write(data)
            with open(path, "wb") as f:
                subprocess.run(["gzip", "-c", base + ".txt"], stdout=f, check=True)
            os.unlink(base + ".txt")
        else:
            members = [data] if index % 3 == 0 else [data[: len(data) // 2], data[len(data) // 2:]]
            with open(path, "wb") as f:
                for member in members:
                    subprocess.run(["gzip", "-n", "-c"], input=member, stdout=f, check=True)
    else:
        raise ValueError(kind)
    return path


# Planted types: the ones every tool supports, then the ones only some do.
COMMON = ["jpeg", "exif", "png", "gif", "bmp", "pdf", "zip", "wav", "avi", "mov", "mp4", "mp3", "exe", "tiff"]
SOME = ["cab", "aiff", "midi", "gz"]
TYPE_OF = {"jpeg": "JPEG", "exif": "JPEG", "png": "PNG", "gif": "GIF", "bmp": "BMP", "pdf": "PDF",
           "zip": "ZIP", "wav": "WAV", "avi": "AVI", "mov": "MOV", "mp4": "MOV", "mp3": "MP3", "exe": "EXE",
           "tiff": "TIFF", "cab": "CAB", "aiff": "AIFF", "midi": "MIDI", "gz": "GZ"}


def make_pool(folder, per_type, seed):
    stamp = os.path.join(folder, "pool.json")
    if os.path.exists(stamp):
        with open(stamp) as f:
            pool = json.load(f)
        if pool.get("version") == POOL_VERSION and pool.get("per_type") == per_type and pool.get("seed") == seed:
            return pool["files"]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    jobs = [(k, i) for k in COMMON + SOME for i in range(per_type)]
    files = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as ex:
        futures = {ex.submit(generate, k, i, folder, seed): (k, i) for k, i in jobs}
        for fut in concurrent.futures.as_completed(futures):
            kind, index = futures[fut]
            try:
                path = fut.result()
            except (subprocess.CalledProcessError, FileNotFoundError) as e:
                print("pool: %s %d not made: %s" % (kind, index, e), file=sys.stderr)
                continue
            if os.path.getsize(path) >= SECTOR:
                files.append({"kind": kind, "path": path})
    files.sort(key=lambda f: f["path"])
    with open(stamp, "w") as f:
        json.dump({"version": POOL_VERSION, "per_type": per_type, "seed": seed, "files": files}, f)
    return files


# ---------------------------------------------------------------------------------------------------------
# The image


def sha256_file(path, limit=None):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        left = limit
        while True:
            chunk = f.read(1 << 20 if left is None else min(1 << 20, left))
            if not chunk:
                break
            h.update(chunk)
            if left is not None:
                left -= len(chunk)
                if left <= 0:
                    break
    return h.hexdigest()


def mtools(args, image):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    p = subprocess.run(args[:1] + ["-i", image] + args[1:], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args[:2]), p.stderr.decode(errors="replace")))


def write_random(path, rng, size, decoy=None):
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, 1 << 22)
            block = bytearray(rng.randbytes(n))
            if decoy and left == size and n > 8192:
                block[4096:4096 + len(decoy)] = decoy  # a stray header at a sector edge
            f.write(block)
            left -= n


def build_image(work, pool, size_mib, seed):
    image = os.path.join(work, "deepscan-%d-%d.img" % (seed, size_mib))
    manifest_path = image + ".manifest.json"
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            manifest = json.load(f)
        if manifest.get("version") == IMAGE_VERSION and len(manifest["files"]) > 0:
            return image, manifest
    rng = random.Random("image-%d" % seed)
    stage = os.path.join(work, "stage")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    if os.path.exists(image):
        os.unlink(image)
    spc = "8" if size_mib >= 512 else "1"  # FAT32 needs 65,525 clusters or more
    subprocess.run(["mkfs.fat", "-F", "32", "-s", spc, "-i", VOLUME_ID, "-C", image, str(size_mib * 1024)],
                   check=True, stdout=subprocess.DEVNULL)

    planted = [dict(f) for f in pool]
    rng.shuffle(planted)
    budget = int(size_mib * (1 << 20) * 0.80) - sum(os.path.getsize(f["path"]) for f in planted)
    per_gap = max(budget // (len(planted) + 1), 0)
    decoys = [b"\xff\xd8\xff\xe0\x00\x10JFIF", b"%PDF-1.4\n", b"PK\x03\x04\x14\x00", b"RIFF\x00\x00\x10\x00WAVE",
              b"\x89PNG\r\n\x1a\n", b"GIF89a", b"MZ\x90\x00"]
    folder_index = 0
    batch, batch_names = [], []
    serial = 0

    def flush():
        nonlocal batch, batch_names, folder_index
        if not batch:
            return
        mtools(["mmd", "::/D%03d" % folder_index], image)
        mtools(["mcopy"] + batch + ["::/D%03d/" % folder_index], image)
        for entry, name in batch_names:
            entry["fat_path"] = "::/D%03d/%s" % (folder_index, name)
        folder_index += 1
        batch, batch_names = [], []

    def stage_file(entry, path, ext):
        nonlocal serial
        serial += 1
        name = "F%05d.%s" % (serial, ext[:3].upper())
        dest = os.path.join(stage, name)
        if path != dest:
            shutil.copyfile(path, dest)
        batch.append(dest)
        batch_names.append((entry, name))
        return entry

    fragmented = set(rng.sample(range(len(planted)), 6))
    fillers = []
    for i, f in enumerate(planted):
        # Filler (random, sometimes zeros, sometimes with a decoy header) before each planted file.
        gap = int(per_gap * rng.uniform(0.2, 1.8))
        if gap > 0:
            fpath = os.path.join(stage, "fill%05d.bin" % i)
            if rng.random() < 0.15:
                with open(fpath, "wb") as out:
                    out.truncate(gap)
            else:
                write_random(fpath, rng, gap, rng.choice(decoys) if rng.random() < 0.05 else None)
            fillers.append(stage_file({"filler": True}, fpath, "bin"))
        if i in fragmented:
            # A hole the next file only half fits into: it continues behind whatever comes next.
            flush()
            hole = os.path.join(stage, "hole%05d.bin" % i)
            write_random(hole, rng, max(os.path.getsize(f["path"]) // 2, 4096))
            hole_entry = stage_file({"filler": True}, hole, "bin")
            spacer = os.path.join(stage, "spacer%05d.bin" % i)
            write_random(spacer, rng, 65536)
            stage_file({"filler": True}, spacer, "bin")
            flush()
            mtools(["mdel", hole_entry["fat_path"]], image)
            f["fragmented"] = True
            stage_file(f, f["path"], os.path.splitext(f["path"])[1][1:])
            flush()
        else:
            stage_file(f, f["path"], os.path.splitext(f["path"])[1][1:])
        if len(batch) >= 64:
            flush()
    flush()
    # About half of the planted files deleted.
    for f in planted:
        f["deleted"] = rng.random() < 0.5
    to_delete = [f["fat_path"] for f in planted if f["deleted"]]
    for i in range(0, len(to_delete), 100):
        mtools(["mdel"] + to_delete[i:i + 100], image)
    shutil.rmtree(stage, ignore_errors=True)

    files = locate(image, planted)
    # A few deleted, contiguous files partly overwritten behind their first 4 KiB.
    candidates = [f for f in files if f["deleted"] and not f["fragmented"] and f["size"] > 16384]
    with open(image, "r+b") as img:
        for f in rng.sample(candidates, min(6, len(candidates))):
            start = f["start_byte"] + f["size"] // 2
            img.seek(start)
            img.write(rng.randbytes(f["size"] // 4))
            f["overwritten"] = True
    manifest = {"version": IMAGE_VERSION, "seed": seed, "size_mib": size_mib, "files": files}
    with open(manifest_path, "w") as out:
        json.dump(manifest, out, indent=0)
    return image, manifest


def locate(image, planted):
    """Start byte of each planted file: its first sector, looked for at every cluster start."""
    with open(image, "rb") as img:
        boot = img.read(SECTOR)
        spc = boot[13]
        reserved, fats, spf = struct.unpack_from("<H", boot, 14)[0], boot[16], struct.unpack_from("<I", boot, 36)[0]
        data = (reserved + fats * spf) * SECTOR
        by_head = {}
        for f in planted:
            with open(f["path"], "rb") as src:
                head = src.read(SECTOR)
            by_head.setdefault(hashlib.sha1(head).digest(), []).append(f)
        cluster = spc * SECTOR
        img.seek(0, 2)
        end = img.tell()
        pos = data
        found = {}
        while pos < end:
            img.seek(pos)
            block = img.read(64 << 20)
            for off in range(0, len(block) - SECTOR + 1, cluster):
                key = hashlib.sha1(block[off:off + SECTOR]).digest()
                if key in by_head:
                    for f in by_head[key]:
                        found.setdefault(f["path"], pos + off)
            pos += len(block)
    files = []
    for f in planted:
        if f["path"] not in found:
            print("manifest: %s not found in the image" % f["path"], file=sys.stderr)
            continue
        files.append({"type": TYPE_OF[f["kind"]], "kind": f["kind"], "name": os.path.basename(f["path"]),
                      "start_byte": found[f["path"]], "size": os.path.getsize(f["path"]),
                      "sha256": sha256_file(f["path"]), "head": hashlib.sha1(open(f["path"], "rb").read(SECTOR)).hexdigest(),
                      "deleted": f.get("deleted", False), "fragmented": f.get("fragmented", False),
                      "overwritten": False})
    return files


# ---------------------------------------------------------------------------------------------------------
# Running the tools


def preread(image):
    with open(image, "rb") as f:
        while f.read(16 << 20):
            pass


def timed(argv, cwd, timeout):
    log = open(os.path.join(os.path.dirname(cwd), os.path.basename(cwd) + ".log"), "w+b")
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    deadline = start + timeout
    peak = 0  # VmHWM of the exec'd program (ru_maxrss would include this Python process from before exec)
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        try:
            with open("/proc/%d/status" % proc.pid) as st:
                for line in st:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        if time.monotonic() > deadline:
            proc.kill()
            pid, status, usage = os.wait4(proc.pid, 0)
            return {"wall": timeout, "cpu": 0, "rss_kib": 0, "status": "timeout", "output": b""}
        time.sleep(0.005)
    wall = time.monotonic() - start
    log.seek(0)
    output = log.read()
    log.close()
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss_kib": peak,
            "status": os.waitstatus_to_exitcode(status), "output": output}


def scalpel_config(path):
    wanted = {"jpg", "png", "gif", "bmp", "pdf", "zip", "wav", "avi", "mov", "tif", "htm"}
    lines = []
    with open("/etc/scalpel/scalpel.conf") as f:
        for line in f:
            fields = line.lstrip("#").split()
            if line.lstrip().startswith("#") and len(fields) >= 3 and fields[0] in wanted and fields[1] in "yn" \
                    and fields[2].isdigit():
                line = line.lstrip().lstrip("#")
            lines.append(line)
    with open(path, "w") as f:
        f.writelines(lines)


def tool_commands(args, image, out, work):
    sectors = os.path.getsize(image) // SECTOR
    conf = os.path.join(work, "scalpel.conf")
    if not os.path.exists(conf):
        scalpel_config(conf)
    return {
        "ours": [args.cli, image, out],
        "photorec": ["photorec", "/log", "/d", os.path.join(out, "recup"), "/cmd", image,
                     "partition_none,options,paranoid,fileopt,everything,enable,search"],
        "foremost": ["foremost", "-q", "-Q", "-t", "all", "-i", image, "-o", out],
        "scalpel": ["scalpel", "-c", conf, "-q", str(SECTOR), "-o", os.path.join(out, "scalpel"), image],
        "dd": ["dd", "if=" + image, "of=/dev/null", "bs=1M"],
    }, sectors


def versions():
    def first_line(argv):
        try:
            p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=10)
            return p.stdout.decode(errors="replace").strip().splitlines()[0]
        except (OSError, IndexError, subprocess.TimeoutExpired):
            return "?"
    return {"photorec": first_line(["photorec", "/version"]), "foremost": first_line(["foremost", "-V"]),
            "scalpel": first_line(["scalpel", "-V"]), "dd": first_line(["dd", "--version"])}


# ---------------------------------------------------------------------------------------------------------
# Scoring

LOGS = {"report.xml", "audit.txt", "carved.tsv", "photorec.log", "photorec.ses"}


def outputs(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            if name not in LOGS:
                yield os.path.join(root, name)


def score(folder, manifest):
    planted = manifest["files"]
    by_sha = {}
    by_head = {}
    for i, f in enumerate(planted):
        by_sha.setdefault(f["sha256"], []).append(i)
        by_head.setdefault(f["head"], []).append(i)
    status = ["missed"] * len(planted)
    rank = {"missed": 0, "truncated": 1, "prefix": 2, "exact": 3}
    hits = [0] * len(planted)
    false_positives = 0
    written = 0
    for path in outputs(folder):
        size = os.path.getsize(path)
        written += size
        with open(path, "rb") as f:
            head = f.read(SECTOR)
        matched = False
        digest = sha256_file(path)
        for i in by_sha.get(digest, []):
            matched = True
            hits[i] += 1
            status[i] = "exact"
        if not matched and len(head) == SECTOR:
            for i in by_head.get(hashlib.sha1(head).hexdigest(), []):
                f = planted[i]
                if size > f["size"] and sha256_file(path, f["size"]) == f["sha256"]:
                    matched = True
                    hits[i] += 1
                    if rank[status[i]] < rank["prefix"]:
                        status[i] = "prefix"
                elif size < f["size"]:
                    with open(path, "rb") as a, open(os.path.join(manifest["pool"], f["name"]), "rb") as b:
                        if a.read() == b.read(size):
                            matched = True
                            hits[i] += 1
                            if rank[status[i]] < rank["truncated"]:
                                status[i] = "truncated"
        if not matched:
            false_positives += 1
    duplicates = sum(max(h - 1, 0) for h in hits)
    return status, false_positives, duplicates, written


# ---------------------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="build folder holding bench/deepscan/quenlo_deepscan and Quenlo.app")
    parser.add_argument("--cli", help="path of quenlo_deepscan (default: from --build)")
    parser.add_argument("--app", help="the application folder with the Fat32 bundle (default: from --build)")
    parser.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/var/tmp"), "quenlo-deepscan-bench"),
                        help="where the pool and the image are kept between runs")
    parser.add_argument("--out", default="/dev/shm/quenlo-deepscan-out", help="tmpfs folder for the tools' outputs")
    parser.add_argument("--size-mib", type=int, default=2048)
    parser.add_argument("--per-type", type=int, default=20, help="planted files per type")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=3600)
    parser.add_argument("--tools", default="ours,photorec,foremost,scalpel,dd")
    args = parser.parse_args()
    if args.build:
        args.cli = args.cli or os.path.join(args.build, "bench/deepscan/quenlo_deepscan")
        args.app = args.app or os.path.join(args.build, "Quenlo.app")
    tools = args.tools.split(",")
    if "ours" in tools and not (args.cli and os.path.exists(args.cli)):
        parser.error("quenlo_deepscan not found: give --build or --cli")
    if args.app:
        os.environ["QUENLO_APP_BUNDLE"] = args.app

    os.makedirs(args.work, exist_ok=True)
    t0 = time.monotonic()
    pool_dir = os.path.join(args.work, "pool-%d" % args.seed)
    pool = make_pool(pool_dir, args.per_type, args.seed)
    image, manifest = build_image(args.work, pool, args.size_mib, args.seed)
    manifest["pool"] = pool_dir
    image_bytes = os.path.getsize(image)
    files = manifest["files"]
    print("image %s: %.0f MiB, %d planted files (%d deleted, %d fragmented, %d partly overwritten); ready in %.0f s"
          % (image, image_bytes / 2**20, len(files), sum(f["deleted"] for f in files),
             sum(f["fragmented"] for f in files), sum(f["overwritten"] for f in files), time.monotonic() - t0))
    for tool, version in versions().items():
        if tool in tools:
            print("  %-9s %s" % (tool, version))
    commands, _ = tool_commands(args, image, os.path.join(args.out, "<tool>"), args.work)
    for tool in tools:
        print("  %-9s $ %s" % (tool, " ".join(commands[tool])))
    if "scalpel" in tools:
        print("  scalpel enables: %s" % " ".join(sorted({l.split()[0] for l in open(os.path.join(args.work, "scalpel.conf"))
                                                        if l.strip() and not l.lstrip().startswith("#")})))

    results = {}
    for tool in tools:
        out = os.path.join(args.out, tool)
        walls, last = [], None
        for _ in range(args.runs):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            commands, _ = tool_commands(args, image, out, args.work)
            preread(image)
            last = timed(commands[tool], out, args.timeout)
            walls.append(last["wall"])
        if last["status"] not in (0, "timeout") and tool != "ours":
            print("%s exited with %s" % (tool, last["status"]), file=sys.stderr)
        if tool == "ours":
            print("  ours: " + last["output"].decode(errors="replace").strip())
        scored = score(out, manifest) if tool != "dd" else (None, 0, 0, 0)
        results[tool] = {"wall": statistics.median(walls), "cpu": last["cpu"], "rss": last["rss_kib"],
                         "status": last["status"], "scored": scored}

    mb = image_bytes / 1e6
    ours = results.get("ours")
    print("\n%-9s %6s %6s %6s %6s %6s %5s %12s %8s %7s %8s %8s %7s" % (
        "tool", "exact", "prefix", "trunc", "missed", "falseP", "dups", "bytes", "wall s", "cpu s", "rss MiB",
        "MB/s", "ours x"))
    for tool, r in results.items():
        status, fps, dups, written = r["scored"]
        counts = {k: (status.count(k) if status else 0) for k in ("exact", "prefix", "truncated", "missed")}
        ratio = (r["wall"] / ours["wall"]) if ours and ours["wall"] > 0 else float("nan")
        print("%-9s %6s %6s %6s %6s %6s %5s %12s %8.2f %7.2f %8.1f %8.0f %7.2f" % (
            tool, *(("-",) * 4 if status is None else (counts["exact"], counts["prefix"], counts["truncated"],
                                                         counts["missed"])),
            "-" if status is None else fps, "-" if status is None else dups, "-" if status is None else written,
            r["wall"], r["cpu"], r["rss"] / 1024, mb / r["wall"] if r["wall"] else 0, ratio))
    print("(ours x: the tool's wall time over ours; MB/s over the whole image of %.0f MB)" % mb)

    # Per type: exact/prefix per tool, contiguous intact files only; fragmented and overwritten apart.
    kinds = [k for k in COMMON + SOME if any(f["kind"] == k for f in files)]
    scored_tools = [t for t in results if results[t]["scored"][0] is not None]
    print("\nper type (intact contiguous files: exact+prefix/total)")
    print("%-6s %5s " % ("kind", "n") + " ".join("%13s" % t for t in scored_tools))
    groups = [(k, [i for i, f in enumerate(files) if f["kind"] == k and not f["fragmented"] and not f["overwritten"]])
              for k in kinds]
    groups.append(("frag", [i for i, f in enumerate(files) if f["fragmented"]]))
    groups.append(("overw", [i for i, f in enumerate(files) if f["overwritten"]]))
    for name, idx in groups:
        cells = []
        for t in scored_tools:
            st = results[t]["scored"][0]
            e = sum(st[i] == "exact" for i in idx)
            p = sum(st[i] == "prefix" for i in idx)
            cells.append("%4d+%-4d/%3d" % (e, p, len(idx)))
        print("%-6s %5d " % (name, len(idx)) + " ".join("%13s" % c for c in cells))


if __name__ == "__main__":
    main()
