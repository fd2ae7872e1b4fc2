"""Where the entries of a FAT12/16/32 image lie, to explain which deleted files a directory walk misses.

A small reader for the benchmark's own images, not a recovery tool. `walk` goes the way the normal scan
goes: live folders through their FAT chains, a deleted folder through its first cluster only (its chain
was freed by the delete, so nothing tells where its next cluster is). `orphans` then looks at every
cluster the walk did not read and that holds nothing but well-formed directory entries: the later
clusters of deleted folders, and the folders whose own entry lies in one of those.
"""
import struct

ATTR_LFN, ATTR_DIR, ATTR_LABEL = 0x0F, 0x10, 0x08


class Volume:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        b = self.data
        self.bps, = struct.unpack_from("<H", b, 11)
        self.spc = b[13]
        reserved, = struct.unpack_from("<H", b, 14)
        fats = b[16]
        root_entries, total16, _, fat16 = struct.unpack_from("<HHBH", b, 17)
        total = total16 or struct.unpack_from("<I", b, 32)[0]
        fat_sectors = fat16 or struct.unpack_from("<I", b, 36)[0]
        root_sectors = (root_entries * 32 + self.bps - 1) // self.bps
        self.fat_offset = reserved * self.bps
        self.root_offset = (reserved + fats * fat_sectors) * self.bps
        self.root_bytes = root_sectors * self.bps
        self.first_data = reserved + fats * fat_sectors + root_sectors
        self.clusters = (total - self.first_data) // self.spc
        self.kind = 12 if self.clusters < 4085 else 16 if self.clusters < 65525 else 32
        self.root_cluster = struct.unpack_from("<I", b, 44)[0] if self.kind == 32 else 0
        self.cluster_bytes = self.bps * self.spc
        self.read_clusters = set()

    def fat(self, c):
        if self.kind == 32:
            return struct.unpack_from("<I", self.data, self.fat_offset + 4 * c)[0] & 0x0FFFFFFF
        if self.kind == 16:
            return struct.unpack_from("<H", self.data, self.fat_offset + 2 * c)[0]
        v, = struct.unpack_from("<H", self.data, self.fat_offset + c * 3 // 2)
        return v >> 4 if c & 1 else v & 0xFFF

    def valid(self, c):
        return 2 <= c < self.clusters + 2

    def offset(self, c):
        return (self.first_data + (c - 2) * self.spc) * self.bps

    def block(self, c):
        return self.data[self.offset(c):self.offset(c) + self.cluster_bytes]

    def read(self, cluster, size):
        """`size` bytes of the run of clusters from `cluster` on (files of these images are contiguous)."""
        return self.data[self.offset(cluster):self.offset(cluster) + size] if self.valid(cluster) else b""

    def walk(self):
        """Deleted files the normal scan's walk reaches: dicts of path, cluster, size."""
        out = []
        if self.kind == 32:
            self._folder(self.root_cluster, "", False, True, out)
        else:
            root = self.data[self.root_offset:self.root_offset + self.root_bytes]
            self._entries(root, "", False, out, self._folder)
        return out

    def _folder(self, first, path, deleted, live_chain, out):
        c, steps = first, 0
        while self.valid(c) and c not in self.read_clusters and steps <= self.clusters:
            self.read_clusters.add(c)
            if not self._entries(self.block(c), path, deleted, out, self._folder):
                return
            if not live_chain:
                return
            c, steps = self.fat(c), steps + 1

    def _entries(self, block, path, deleted, out, descend):
        """Parses one block of entries; False at the end entry. `descend` None: report, do not walk."""
        slots = []
        for i in range(0, len(block), 32):
            e = block[i:i + 32]
            if e[0] == 0:
                return False
            if e[11] == ATTR_LFN:
                slots.append(e)
                continue
            name = long_name(slots) or short_name(e)
            slots = []
            if e[11] & ATTR_LABEL or name in (".", ".."):
                continue
            cluster = struct.unpack_from("<H", e, 26)[0]
            if self.kind == 32:
                cluster |= struct.unpack_from("<H", e, 20)[0] << 16
            gone = deleted or e[0] == 0xE5
            if e[11] & ATTR_DIR:
                if descend is not None:
                    descend(cluster, path + name + "/", gone, e[0] != 0xE5 and not deleted, out)
            elif gone:
                out.append(dict(path=path + name, cluster=cluster, size=struct.unpack_from("<I", e, 28)[0]))
        return True

    def orphans(self):
        """Deleted files whose entries lie in directory clusters the walk never read: dicts of path
        ("?/" for the unknown folder), cluster, size, and `first`: True when the cluster is a folder's first
        (it begins with "." and ".."), i.e. a folder whose own entry lies in such a cluster."""
        out = []
        for c in range(2, self.clusters + 2):
            if c in self.read_clusters:
                continue
            o = self.offset(c)
            head = self.data[o]
            if head not in (0xE5, 0x2E) or self.data[o + 11] not in (0x0F, 0x10, 0x20, 0x21, 0x22, 0x00):
                continue
            block = self.block(c)
            if not looks_like_entries(block):
                continue
            found = []
            self._entries(block, "?/", True, found, None)
            first = block[0:2] == b". "
            for f in found:
                f["first"] = first
            out.extend(found)
        return out


def looks_like_entries(block):
    """Every entry up to the end entry is a long-name slot or a plausible short entry."""
    for i in range(0, len(block), 32):
        e = block[i:i + 32]
        if e[0] == 0:
            return True
        attr = e[11]
        if attr == ATTR_LFN:
            if e[26:28] != b"\0\0":
                return False
            continue
        if attr & 0xC0 or attr & ATTR_LABEL or any(ch < 0x20 for ch in e[1:11]) or \
                (e[0] < 0x20 and e[0] != 0x05):
            return False
    return True


def long_name(slots):
    if not slots:
        return ""
    units = b"".join(e[1:11] + e[14:26] + e[28:32] for e in reversed(slots))
    return units.decode("utf-16-le", errors="replace").split("\0", 1)[0].replace("\uffff", "")


def short_name(e):
    base = e[0:8].decode("latin-1").rstrip()
    ext = e[8:11].decode("latin-1").rstrip()
    if e[0] == 0xE5:
        base = "?" + base[1:]
    if e[12] & 0x08:
        base = base.lower()
    if e[12] & 0x10:
        ext = ext.lower()
    return base + ("." + ext if ext else "")
