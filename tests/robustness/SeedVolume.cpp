// The seed volume: folders, files and deleted files written through FatByteWriter, carved-type files
// written into free clusters behind everything the writer allocated.
#include "SeedVolume.h"

#include "FatDirEntry.h"

#include <initializer_list>
#include <string>

namespace robustness {

namespace {

using testsupport::FatType;

// Byte i is (i * 131 + seed * 29) % 251, so a file can be regenerated from its size and seed
// alone. Seed 1 starts 29, 160, 40. 251 is prime, so seeds that differ modulo 251 start with
// different bytes, and the sequence repeats after 251 bytes.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 131u + seed * 29u) % 251u); // never 0xFF: no JPEG marker by accident
    return bytes;
}

void Append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

// Least significant byte first, as ZIP stores its numbers: 2000 with width 4 becomes D0 07 00 00.
// The width must not exceed 4, because shifting a 32-bit value by 32 or more is undefined; higher
// bytes that do not fit the width are dropped.
void AppendLe(std::vector<uint8_t>& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendZeros(std::vector<uint8_t>& out, size_t n) {
    out.insert(out.end(), n, 0);
}

// Most significant byte first, the order PNG uses for lengths and dimensions: 13 becomes 00 00 00
// 0D.
void AppendBe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// A baseline JFIF: APP0, one quantisation table, an 8x8 frame, a scan header, entropy bytes and (when
// `withEnd`) the end-of-image marker.
std::vector<uint8_t> Jpeg(uint32_t dataBytes, bool withEnd) {
    std::vector<uint8_t> j;
    // A JPEG segment length counts its own two bytes but not the marker: 0x10 here is 2 for the
    // length, 5 for "JFIF" with its zero, and 9 for the remaining fields. Changing a segment means
    // changing its length too, or a parser that hops from marker to marker lands in the wrong
    // place.
    Append(j, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
               0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    // 0x43 is 67: two length bytes, one table identifier and the 64 values the loop below must
    // supply.
    Append(j, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    for (uint8_t q = 1; q <= 64; ++q)
        j.push_back(q);
    Append(j, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    Append(j, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    const std::vector<uint8_t> data = Pattern(dataBytes, 7);
    j.insert(j.end(), data.begin(), data.end());
    if (withEnd) Append(j, {0xFF, 0xD9});
    return j;
}

// Signature, IHDR, one IDAT and IEND with its fixed check value (the other check values are not looked at).
std::vector<uint8_t> Png(uint32_t dataBytes) {
    // A PNG chunk is length, type, data and check value, and the length covers the data alone. The
    // IHDR length of 13 is thus two 4-byte dimensions plus the five bytes after them.
    std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    AppendBe32(p, 13);
    AppendText(p, "IHDR");
    AppendBe32(p, 16);
    AppendBe32(p, 16);
    Append(p, {8, 2, 0, 0, 0});
    AppendBe32(p, 0);
    AppendBe32(p, dataBytes);
    AppendText(p, "IDAT");
    const std::vector<uint8_t> data = Pattern(dataBytes, 11);
    p.insert(p.end(), data.begin(), data.end());
    // Two different fields: the check value that closes IDAT, then the zero length of the empty
    // IEND chunk.
    AppendBe32(p, 0);
    AppendBe32(p, 0);
    Append(p, {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return p;
}

// One stored member, its central directory record and the end record.
std::vector<uint8_t> Zip(uint32_t dataBytes) {
    const std::string name = "notes.txt";
    std::vector<uint8_t> z = {'P', 'K', 3, 4, 0x14, 0};
    AppendZeros(z, 2 + 2 + 4 + 4); // flags, stored, time and date, CRC
    // Compressed and uncompressed size are the same because the member is stored. A reader uses
    // them to step over the data.
    AppendLe(z, dataBytes, 4);
    AppendLe(z, dataBytes, 4);
    AppendLe(z, uint32_t(name.size()), 2);
    AppendZeros(z, 2); // extra
    AppendText(z, name);
    const std::vector<uint8_t> data = Pattern(dataBytes, 13);
    z.insert(z.end(), data.begin(), data.end());
    // Taken before the central record is appended, since the end record needs the offset where
    // that record starts. For 2000 data bytes this is 30 header bytes + 9 name bytes + 2000 =
    // 2039.
    const uint32_t central = uint32_t(z.size());
    Append(z, {'P', 'K', 1, 2, 0x14, 0, 0x14, 0});
    AppendZeros(z, 2 + 2 + 4 + 4); // flags, method, time and date, CRC
    AppendLe(z, dataBytes, 4);
    AppendLe(z, dataBytes, 4);
    AppendLe(z, uint32_t(name.size()), 2);
    // The local header offset can stay zero because the only member starts at the first byte of
    // the archive.
    AppendZeros(z, 2 + 2 + 2 + 2 + 4 + 4); // extra, comment, disk, attributes, local header offset
    AppendText(z, name);
    // Must be computed after the name and before the end record: 46 fixed bytes + 9 name bytes =
    // 55.
    const uint32_t centralSize = uint32_t(z.size()) - central;
    Append(z, {'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0});
    AppendLe(z, centralSize, 4);
    AppendLe(z, central, 4);
    AppendZeros(z, 2); // comment
    return z;
}

} // namespace

SeedVolume::SeedVolume(FatType type) : writer_(type) {
    const FatByteWriter::DirId root = FatByteWriter::kRoot;
    map_.folders.push_back({root, root, false});
    // A root in a fixed region has no clusters; the check keeps an empty chain out of the map.
    if (!writer_.ClustersOf(root).empty())
        map_.chains.push_back(writer_.ClustersOf(root)); // not a fixed root
    map_.directoryClusters = writer_.ClustersOf(root);

    writer_.AddVolumeLabel("QUENLO");
    File(root, "README.TXT", Pattern(1000, 1), "", false);
    File(root, "HOLIDA~1.JPG", Jpeg(2500, true), "Holiday photo 2021.jpg", true);

    const auto docs = Folder(root, "DOCUME~1", "Documents");
    File(docs, "QUARTE~1.DOC", Pattern(5000, 2), "Quarterly report.docx", true);
    File(docs, "NOTES.TXT", Pattern(300, 3), "", false);
    const auto sub = Folder(docs, "SUBFOL~1", "Sub folder");
    File(sub, "DEEPFI~1.DAT", Pattern(800, 4), "deep file.dat", true);
    File(sub, "KEEP.BIN", Pattern(2000, 5), "", false);

    // Twenty 32-byte short entries take 640 bytes, more than one 512-byte cluster holds, so the
    // folder asks for two.
    const auto photos = Folder(root, "PHOTOS", "", 2);
    for (int i = 0; i < 20; ++i)
        File(photos, ("IMG" + std::to_string(i) + ".JPG").c_str(), Pattern(600 + 100 * i, 10 + i), "",
             i % 3 == 0);

    // Both folders are filled while live and deleted afterwards, one keeping its clusters
    // allocated and one freeing them. The files inside are not deleted individually, and the map
    // keeps the records of everything here.
    const auto old = Folder(root, "OLDSTU~1", "Old stuff");
    File(old, "FIRST.TXT", Pattern(700, 6), "first file.txt", false);
    const auto inner = Folder(old, "INNER", "");
    File(inner, "SECOND.TXT", Pattern(400, 7), "", false);
    writer_.DeleteFolder(old, /*freeClusters=*/false);
    writer_.DeleteFolder(inner, /*freeClusters=*/true);

    // Folder() would record an entry in the parent, and no entry names this folder, so its map
    // records are made by hand. The first cluster of docs is passed in to tie it to its parent.
    const auto lost = writer_.AddLostFolder(writer_.FirstClusterOf(docs));
    map_.folders.push_back({lost, docs, true});
    map_.chains.push_back(writer_.ClustersOf(lost));
    map_.directoryClusters.push_back(writer_.FirstClusterOf(lost));
    File(lost, "LOSTON~1.TXT", Pattern(900, 8), "lost one.txt", false);
    File(lost, "LOST2.DAT", Pattern(1500, 9), "", true);
    const auto lostSub = Folder(lost, "LSUB", "Lost subfolder");
    File(lostSub, "LOST3.TXT", Pattern(250, 40), "", false);

    PlantCarvedFiles();
}

// Creates the folder through the writer and mirrors it in the map: the entry belongs to the
// parent, while the chain and directory clusters are the folder's own.
FatByteWriter::DirId SeedVolume::Folder(FatByteWriter::DirId parent, const char* shortName,
                                        const char* longName, uint32_t clusters) {
    const FatByteWriter::DirId id = writer_.AddFolder(parent, shortName, longName, clusters);
    VolumeMap::Entry entry;
    entry.offset = writer_.EntryOffsetOf(id);
    entry.folder = parent;
    entry.isFolder = true;
    entry.self = id;
    map_.entries.push_back(entry);
    map_.folders.push_back({id, parent, false});
    map_.chains.push_back(writer_.ClustersOf(id));
    for (uint32_t c : writer_.ClustersOf(id))
        map_.directoryClusters.push_back(c);
    return id;
}

// Deleted files are recorded like live ones, using the offsets and clusters from when they were
// placed. A file without clusters gets an entry but no chain.
void SeedVolume::File(FatByteWriter::DirId folder, const char* shortName, const std::vector<uint8_t>& data,
                      const char* longName, bool deleted) {
    const FatByteWriter::Placed placed = writer_.AddFile(folder, shortName, data, longName);
    if (deleted) writer_.Delete(placed);
    VolumeMap::Entry entry;
    entry.offset = placed.entryOffset;
    entry.folder = folder;
    entry.slotOffsets = placed.slotOffsets;
    map_.entries.push_back(entry);
    if (!placed.clusters.empty()) map_.chains.push_back(placed.clusters);
}

void SeedVolume::PlantCarvedFiles() {
    // The highest cluster number. 65600 clusters numbered from 2 end at 65601, so there at(3000)
    // is 3000; with a last cluster of 4400 it would be 201. The 64-bit product leaves room for
    // positions near 65601, which would overflow 32 bits.
    const uint32_t last = writer_.LastCluster();
    // Positions on the FAT32 layout's 65600 clusters, at the same share of a smaller volume.
    const auto at = [last](uint32_t onFat32) { return uint32_t(uint64_t(onFat32) * last / 65601); };
    struct Planted {
        uint32_t cluster;
        std::vector<uint8_t> bytes;
    };
    const Planted planted[] = {
        {at(3000), Jpeg(4000, true)}, {at(20000), Jpeg(6000, false)}, // no end marker: the fallback size
        {at(30000), Png(3000)},       {at(45000), Zip(2000)},
        {last - 3, Png(1200)}, // runs up to the volume's last cluster
    };
    const uint32_t clusterBytes = writer_.BytesPerCluster();
    for (const Planted& p : planted) {
        // Rounded up so that a partly filled last cluster counts: the first JPEG is 4114 bytes,
        // which takes 9 clusters of 512.
        const uint32_t clusters = uint32_t((p.bytes.size() + clusterBytes - 1) / clusterBytes);
        std::vector<uint32_t> run;
        for (uint32_t i = 0; i < clusters; ++i)
            run.push_back(p.cluster + i);
        // The run is consecutive because a signature scan has no chain to follow. The map gets
        // neither an entry nor a chain for these files, only the header offset, which is the start
        // of the first cluster since each file begins with its signature.
        writer_.WriteData(run, p.bytes);
        map_.carvedHeaderOffsets.push_back(writer_.ClusterOffset(p.cluster));
    }
}

} // namespace robustness
