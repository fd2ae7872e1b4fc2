#!/usr/bin/env python3
"""Writes a small QuickTime or MP4 movie laid out as common muxers lay them out, for the movie sizer's
tests: a file-type atom, then either free/wide padding, the media data and the movie header (the usual
order), or the movie header first (a "fast start" file). Sample tables describe one second of frames held
in the media data; the frames themselves are filler bytes.

usage: make_movie.py {mov|mp4|mp4-faststart|mov-large-mdat} OUT
"""
import struct
import sys


def atom(name, payload=b""):
    return struct.pack(">I", 8 + len(payload)) + name + payload


def full(name, version_flags, payload):
    return atom(name, struct.pack(">I", version_flags) + payload)


FRAMES = 25
FRAME_SIZES = [1800 + 37 * i for i in range(FRAMES)]


def moov(mdat_data_offset):
    mvhd = full(b"mvhd", 0, struct.pack(">IIII", 0, 0, 1000, 1000) + struct.pack(">IH", 0x00010000, 0x0100)
                + b"\0" * 10 + struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
                + b"\0" * 24 + struct.pack(">I", 2))
    tkhd = full(b"tkhd", 3, struct.pack(">IIIII", 0, 0, 1, 0, 1000) + b"\0" * 8 + struct.pack(">HHHH", 0, 0, 0, 0)
                + struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
                + struct.pack(">II", 320 << 16, 240 << 16))
    mdhd = full(b"mdhd", 0, struct.pack(">IIIIHH", 0, 0, 25, FRAMES, 0x55C4, 0))
    hdlr = full(b"hdlr", 0, b"\0" * 4 + b"vide" + b"\0" * 12 + b"VideoHandler\0")
    vmhd = full(b"vmhd", 1, b"\0" * 8)
    dinf = atom(b"dinf", full(b"dref", 0, struct.pack(">I", 1) + full(b"url ", 1, b"")))
    sample_entry = atom(b"avc1", b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 16 + struct.pack(">HH", 320, 240)
                        + struct.pack(">II", 0x480000, 0x480000) + b"\0" * 4 + struct.pack(">H", 1)
                        + b"\0" * 32 + struct.pack(">Hh", 24, -1))
    stsd = full(b"stsd", 0, struct.pack(">I", 1) + sample_entry)
    stts = full(b"stts", 0, struct.pack(">III", 1, FRAMES, 1))
    stsc = full(b"stsc", 0, struct.pack(">IIII", 1, 1, FRAMES, 1))
    stsz = full(b"stsz", 0, struct.pack(">II", 0, FRAMES) + b"".join(struct.pack(">I", s) for s in FRAME_SIZES))
    stco = full(b"stco", 0, struct.pack(">II", 1, mdat_data_offset))
    stbl = atom(b"stbl", stsd + stts + stsc + stsz + stco)
    minf = atom(b"minf", vmhd + dinf + stbl)
    mdia = atom(b"mdia", mdhd + hdlr + minf)
    trak = atom(b"trak", tkhd + mdia)
    return atom(b"moov", mvhd + trak)


def frames():
    return b"".join(bytes([0x40 + i % 64]) * size for i, size in enumerate(FRAME_SIZES))


def build(kind):
    media = frames()
    if kind == "mov":
        ftyp = atom(b"ftyp", b"qt  " + struct.pack(">I", 0x200) + b"qt  ")
        head = ftyp + atom(b"wide")
        mdat = atom(b"mdat", media)
        return head + mdat + moov(len(head) + 8)
    if kind == "mov-large-mdat":
        ftyp = atom(b"ftyp", b"qt  " + struct.pack(">I", 0x200) + b"qt  ")
        head = ftyp
        mdat = struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", 16 + len(media)) + media
        return head + mdat + moov(len(head) + 16)
    ftyp = atom(b"ftyp", b"isom" + struct.pack(">I", 0x200) + b"isomiso2avc1mp41")
    if kind == "mp4":
        head = ftyp + atom(b"free")
        return head + atom(b"mdat", media) + moov(len(head) + 8)
    if kind == "mp4-faststart":
        size = len(moov(0))
        return ftyp + moov(len(ftyp) + size + 8) + atom(b"mdat", media)
    raise SystemExit("unknown kind " + kind)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(build(sys.argv[1]))
