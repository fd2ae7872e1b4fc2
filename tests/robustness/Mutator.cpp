// The mutation kinds, each a few writes into the image through FatByteWriter, logged as it goes.
#include "Mutator.h"

#include "FatDirEntry.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace robustness {

namespace {

using testsupport::EntryBytes;
using testsupport::FatType;
using testsupport::kAttrLongName;

// Log text only. The longest result is 0x and 16 digits plus the terminating zero, 19 characters,
// so the 24-byte buffer never cuts a value short.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Carries out mutations one at a time on the writer's image. Targets come from the map, which is
// const and is not updated as damage is done: a later mutation of the same plan still picks from
// the chains, entries and folders the map recorded, even where an earlier one has overwritten
// them. Each choice is a draw from the one shared random source, so adding, removing or reordering
// a draw changes what a given seed does from there on.
class Mutator {
public:
    Mutator(SeedRandom& random, FatByteWriter& writer, const VolumeMap& map, MutationPlan& plan)
        : r_(random), w_(writer), m_(map), plan_(plan) {}

    // Runs one kind and turns an exception into a log line, so a refused mutation does not stop
    // the ones after it. Each line the kind logged then gets the kind's name in front.
    void Apply(Mutation kind) {
        // Marks where this kind's lines begin. With two lines already in the log, the loop below
        // starts at index 2 and leaves the earlier, already prefixed ones alone.
        const size_t before = plan_.log.size();
        try {
            Run(kind);
        } catch (const std::exception& e) { // a write the layout cannot take: the image stays as it was
            plan_.log.push_back(std::string("skipped: ") + e.what());
        }
        for (size_t i = before; i < plan_.log.size(); ++i)
            plan_.log[i] = std::string(MutationName(kind)) + ": " + plan_.log[i];
    }

private:
    // The switch has no default label, so a compiler that warns about unhandled enumerators points
    // at a kind added to the enum but not here. kCount is the number of kinds and does nothing.
    void Run(Mutation kind) {
        switch (kind) {
        case Mutation::kBootField:
            return BootField();
        case Mutation::kBootBytes:
            return BootBytes();
        case Mutation::kFatLoop:
            return FatLoop();
        case Mutation::kFatCrossLink:
            return FatCrossLink();
        case Mutation::kFatOutOfRange:
            return FatOutOfRange();
        case Mutation::kFatBadMark:
            return SetFat(AnyChainCluster(), w_.BadCluster());
        case Mutation::kFatRandom:
            return FatRandom();
        case Mutation::kEntryAttributes:
            return EntryAttributes();
        case Mutation::kEntrySize:
            return EntrySize();
        case Mutation::kEntryCluster:
            return EntryCluster();
        case Mutation::kEntryName:
            return EntryName();
        case Mutation::kOrphanSlots:
            return OrphanSlots();
        case Mutation::kFolderToSelf:
            return FolderToSelf();
        case Mutation::kFolderToAncestor:
            return FolderToAncestor();
        case Mutation::kDirectoryBytes:
            return DirectoryBytes();
        case Mutation::kCarvedHeaderBytes:
            return CarvedHeaderBytes();
        case Mutation::kTruncate:
            return Truncate();
        case Mutation::kCount:
            return;
        }
    }

    // ---- Helpers ------------------------------------------------------------------------------------
    void Put(uint64_t offset, uint64_t value, int width) {
        // Writes the low `width` bytes of the value in little-endian order, as FAT stores its
        // numbers: 0x1234 with width 2 becomes 34 12. Higher bits are dropped, which lets callers
        // pass a whole r_.Next() for a single byte. The buffer limits width to 8.
        uint8_t bytes[8];
        for (int i = 0; i < width; ++i)
            bytes[i] = uint8_t(value >> (8 * i));
        w_.WriteBytes(offset, std::span<const uint8_t>(bytes, size_t(width)));
    }
    void Log(std::string line) { plan_.log.push_back(std::move(line)); }

    uint32_t EntryBits() const {
        return w_.Layout().type == FatType::Fat32 ? 32 : w_.Layout().type == FatType::Fat16 ? 16 : 12;
    }
    // Number of entries that fit in one FAT, including slots beyond the last cluster. A 512-byte
    // sector holds 128 entries of 32 bits, or 341 whole ones of 12 bits (4096 / 12). The product
    // is formed in 64 bits so that a large FAT does not overflow it.
    uint32_t FatEntries() const {
        return uint32_t(uint64_t(w_.SectorsPerFat()) * w_.Layout().bytesPerSector * 8 / EntryBits());
    }
    // Half of the draws go to directory clusters, however many file chains there are. Otherwise a
    // chain is drawn first and then a cluster in it, so a long chain is not favoured over a short
    // one.
    uint32_t AnyChainCluster() {
        const std::vector<uint32_t>& chain = r_.OneIn(2) ? m_.directoryClusters : r_.Pick(m_.chains);
        return r_.Pick(chain);
    }
    // A value wider than the FAT's entries keeps the bits an entry holds.
    void SetFat(uint32_t cluster, uint32_t value) {
        // 0x0FFFFFF7 is stored as 0xFFF7 on FAT16 and as 0xFF7 on FAT12, so the special marks keep
        // their meaning at each width. FAT32 skips the mask because shifting a 32-bit 1 by 32 is
        // undefined.
        if (EntryBits() < 32) value &= (1u << EntryBits()) - 1;
        w_.SetFat(cluster, value);
        // Logged after the write, so an entry the writer refuses with an exception is not reported
        // as changed.
        Log("FAT[" + std::to_string(cluster) + "] = " + Hex(value));
    }
    const VolumeMap::Entry& AnyEntry() { return r_.Pick(m_.entries); }
    // Draws until a folder turns up, so the map must hold at least one folder entry or the loop
    // does not end.
    const VolumeMap::Entry& AnyFolderEntry() {
        for (;;) {
            const VolumeMap::Entry& e = AnyEntry();
            if (e.isFolder) return e;
        }
    }
    // 0 for a fixed root.
    uint32_t ClusterOfFolder(FatByteWriter::DirId id) const { return w_.FirstClusterOf(id); }
    // Half edge values, half plain random ones. The edges sit around the bad-cluster mark
    // (0x0FFFFFF7) and the first end-of-chain mark (0x0FFFFFF8). 0x10000002 sets a bit above the
    // 28 that FAT32 uses, so a reader that masks it sees cluster 2 and one that does not sees a
    // huge number.
    uint32_t RandomValue32() {
        static const std::vector<uint32_t> kEdges = {0,          1,          2,          0x0FFFFFF5,
                                                     0x0FFFFFF6, 0x0FFFFFF7, 0x0FFFFFF8, 0x0FFFFFFF,
                                                     0x10000002, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        return r_.OneIn(2) ? r_.Pick(kEdges) : uint32_t(r_.Next());
    }
    // A directory entry splits its first cluster: the high half is at byte 20, the low half at
    // byte 26. Cluster 0x00012345 gives 01 00 at 20 and 45 23 at 26. `offset` is the entry's
    // position in the image.
    void SetEntryCluster(uint64_t offset, uint32_t cluster) {
        Put(offset + 20, cluster >> 16, 2);
        Put(offset + 26, cluster & 0xFFFF, 2);
    }
    // A long-name slot with a random order byte and checksum and units drawn from the awkward ones.
    EntryBytes RandomSlot() {
        static const std::vector<uint16_t> kUnits = {'/',    '.',    '\\',   'a',    'Z',    ' ',    0x0000,
                                                     0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0x00E9, 0x4E2D, 0x0005};
        // Zeroed first, so the type byte (12) and the cluster field (26 and 27) stay 0 as in a
        // regular long-name slot.
        EntryBytes slot{};
        // One time in three the byte is a plausible start of a name: the last-slot flag 0x40 with
        // a number from 1 to 20, the most slots a 255-unit name needs. Otherwise it is any byte,
        // including 0x00, which ends a folder, and 0xE5, which marks a deleted entry.
        slot[0] = uint8_t(r_.OneIn(3) ? 0x40 | (1 + r_.Below(20)) : r_.Next());
        slot[11] = kAttrLongName;
        slot[13] = uint8_t(r_.Next()); // checksum
        // The 13 UTF-16 units of a slot lie in three runs of 5, 6 and 2, around the attribute,
        // type and checksum bytes and the cluster field.
        static constexpr size_t kUnitOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (size_t at : kUnitOffsets) {
            // Three units in four come from the list: path separators, dots, the 0 terminator, the
            // 0xFFFF filler and surrogates that mostly end up without a partner.
            const uint16_t u = r_.OneIn(4) ? uint16_t(r_.Next()) : r_.Pick(kUnits);
            slot[at] = uint8_t(u);
            slot[at + 1] = uint8_t(u >> 8);
        }
        return slot;
    }

    // ---- Boot sector ----------------------------------------------------------------------------------
    void BootField() {
        struct Field {
            const char* name;
            uint32_t offset;
            int width;
            std::vector<uint64_t> values;
        };
        // Some values below are derived from the real volume, so they land just beside the valid
        // ones: half and double the sector count, one sector less per FAT, the last cluster and
        // the one after it.
        const uint64_t total = w_.TotalSectors(), spf = w_.SectorsPerFat(), last = w_.LastCluster();
        // Offsets are bytes in the boot sector. The rows at 36 and 44 are FAT32 fields; on FAT12
        // and FAT16 the same writes land in the extended boot record, which starts at 36 there.
        const std::vector<Field> fields = {
            {"bytes per sector", 11, 2, {0, 1, 256, 511, 1024, 2048, 4096, 8192, 0xFFFF}},
            {"sectors per cluster", 13, 1, {0, 2, 3, 8, 64, 128, 255}},
            {"reserved sectors", 14, 2, {0, 1, 8, 31, 33, 0xFFFF}},
            {"FAT count", 16, 1, {0, 1, 3, 255}},
            {"root entries", 17, 2, {1, 512, 0xFFFF}},
            {"total sectors (16)", 19, 2, {1, 100, 0xFFFF}},
            {"sectors per FAT (16)", 22, 2, {1, 0xFFFF}},
            {"total sectors (32)", 32, 4, {0, 1, 1000, total / 2, total * 2, 0xFFFFFFFF}},
            {"sectors per FAT (32)", 36, 4, {0, 1, spf - 1, spf * 100, 0x00FFFFFF, 0xFFFFFFFF}},
            {"root cluster", 44, 4, {0, 1, 3, last, last + 1, 0x0FFFFFFF, 0xFFFFFFFF}},
        };
        const Field& f = r_.Pick(fields);
        uint64_t value = r_.OneIn(4) ? r_.Next() : r_.Pick(f.values);
        // Cuts the value to the field so that the log shows what is really stored: with width 2
        // the mask is 0xFFFF. The test on 8 keeps the shift below 64 bits.
        if (f.width < 8) value &= (uint64_t(1) << (8 * f.width)) - 1;
        Put(f.offset, value, f.width);
        Log(std::string(f.name) + " = " + Hex(value));
    }

    void BootBytes() {
        const uint64_t n = 1 + r_.Below(6);
        for (uint64_t i = 0; i < n; ++i) {
            // Seven times in eight the byte lies in 11 to 89, the span of the FAT32 parameter
            // block. The rest fall anywhere in the 512 bytes, including the jump at the front and
            // the signature at the end. An offset may be drawn twice, and then the later value
            // stands.
            const uint64_t offset = r_.OneIn(8) ? r_.Below(512) : 11 + r_.Below(90 - 11);
            const uint8_t value = uint8_t(r_.Next());
            Put(offset, value, 1);
            Log("boot byte " + std::to_string(offset) + " = " + Hex(value));
        }
    }

    // ---- FAT ------------------------------------------------------------------------------------------
    void FatLoop() {
        // Makes a chain that never reaches an end mark, either by one cluster pointing to itself
        // or by a whole chain closing into a ring.
        const std::vector<uint32_t>& chain = r_.OneIn(2) ? m_.directoryClusters : r_.Pick(m_.chains);
        const uint32_t from = r_.Pick(chain);
        if (r_.OneIn(2)) return SetFat(from, from); // onto itself
        const std::vector<uint32_t>& owner = r_.Pick(m_.chains);
        // For a chain 5, 6, 7 this sets FAT[7] = 5. A chain of one cluster has the same front and
        // back and so becomes a self-link.
        SetFat(owner.back(), owner.front()); // last back to first
    }

    // Makes two chains share their tail. With chains 5-6-7 and 9-10-11, FAT[6] = 10 gives
    // 5-6-10-11 while the second chain stays whole and cluster 7 is cut off. Both draws may hit
    // the same chain, which can give a loop, or even the same cluster, which gives a self-link.
    void FatCrossLink() {
        const uint32_t from = r_.OneIn(2) ? r_.Pick(m_.directoryClusters) : r_.Pick(r_.Pick(m_.chains));
        const uint32_t into = r_.OneIn(2) ? r_.Pick(m_.directoryClusters) : r_.Pick(r_.Pick(m_.chains));
        SetFat(from, into);
    }

    void FatOutOfRange() {
        const uint32_t last = w_.LastCluster();
        // Data clusters start at 2, so 1 is below the range; last + 1 is the first number above
        // it, and FatEntries() is the first index past the FAT itself. The final value is random
        // from last + 1 to 0x0FFFFFF5. SetFat still masks the pick, so FAT16 stores 0x10000003 as
        // 3.
        const std::vector<uint32_t> values = {1,
                                              last + 1,
                                              last + 2,
                                              FatEntries(),
                                              0x0FFFFFF0,
                                              0x0FFFFFF6,
                                              0xFFFFFFFF,
                                              0x10000003,
                                              uint32_t(last + 1 + r_.Below(0x0FFFFFF6 - last - 1))};
        SetFat(AnyChainCluster(), r_.Pick(values));
    }

    void FatRandom() {
        const uint64_t n = 1 + r_.Below(8);
        for (uint64_t i = 0; i < n; ++i) {
            // The second form covers 0 to last + 1: the two reserved entries at the front, free
            // clusters and the entry just behind the last cluster.
            const uint32_t cluster =
                r_.OneIn(2) ? AnyChainCluster() : uint32_t(r_.Below(w_.LastCluster() + 2));
            SetFat(cluster, RandomValue32());
        }
    }

    // ---- Directory entries ----------------------------------------------------------------------------
    void EntryAttributes() {
        const uint64_t n = 1 + r_.Below(4);
        for (uint64_t i = 0; i < n; ++i) {
            const VolumeMap::Entry& e = AnyEntry();
            // The target is the short entry unless one of the two draws below moves it; when both
            // apply, the folder's dot entry wins. A long-name slot that loses attribute 0x0F reads
            // as a short entry, and a short entry that gains it reads as a slot.
            uint64_t offset = e.offset;
            if (!e.slotOffsets.empty() && r_.OneIn(3)) offset = r_.Pick(e.slotOffsets);
            // A subfolder's first cluster begins with its "." entry, so the cluster's offset is
            // that entry's offset.
            if (e.isFolder && r_.OneIn(3)) offset = w_.ClusterOffset(ClusterOfFolder(e.self)); // its "."
            // Combinations that change what an entry is: 0x08 is a volume label, 0x10 a folder,
            // 0x18 both at once and 0x0F a long-name slot. 0x1F and 0x3F add further bits to the
            // slot pattern, which tells apart readers that mask the attribute from those that
            // compare it whole.
            static const std::vector<uint8_t> kValues = {0x00, 0x08, 0x0F, 0x10, 0x18, 0x1F, 0x3F, 0xFF};
            const uint8_t value = r_.OneIn(2) ? r_.Pick(kValues) : uint8_t(r_.Next());
            Put(offset + 11, value, 1);
            Log("attributes at " + std::to_string(offset) + " = " + Hex(value));
        }
    }

    void EntrySize() {
        const VolumeMap::Entry& e = AnyEntry();
        // Includes the image size plus one, the smallest size that cannot fit even if the file
        // began at byte 0. The entry may be a folder's, whose size field is normally 0.
        const std::vector<uint32_t> values = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF,
                                              uint32_t(w_.Bytes().size() + 1), uint32_t(r_.Next())};
        const uint32_t size = r_.Pick(values);
        Put(e.offset + 28, size, 4);
        Log("size at " + std::to_string(e.offset) + " = " + Hex(size));
    }

    void EntryCluster() {
        const VolumeMap::Entry& e = AnyEntry();
        const uint32_t last = w_.LastCluster();
        // 0 is what an empty file carries and 1 is no data cluster. last + 1 is just outside the
        // volume, and the larger values are the bad mark, an end mark and all bits set.
        const std::vector<uint32_t> values = {0,          1,          last + 1,   last + 1000,
                                              0x0FFFFFF7, 0x0FFFFFFF, 0xFFFFFFFF, uint32_t(r_.Next())};
        const uint32_t cluster = r_.Pick(values);
        SetEntryCluster(e.offset, cluster);
        Log("first cluster at " + std::to_string(e.offset) + " = " + Hex(cluster));
    }

    void EntryName() {
        const VolumeMap::Entry& e = AnyEntry();
        // The explicit length 11 matters for the name with a zero inside: built from the bare
        // literal, that view would end after "A" and the copy loop below would read beyond it. A
        // leading 0x05 is how FAT stores a name whose first byte is really 0xE5.
        static const std::vector<std::string_view> kNames = {
            std::string_view("..         ", 11),
            std::string_view(".          ", 11),
            std::string_view("/../../x   ", 11),
            std::string_view("AB/CD   E/F", 11),
            std::string_view("           ", 11),
            std::string_view("\x05XYZ    TXT", 11),
            std::string_view("A\0B     TXT", 11),
            std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08\t\n\r", 11),
        };
        EntryBytes name{};
        if (r_.OneIn(3)) {
            for (uint8_t& b : name)
                b = uint8_t(r_.Next());
        } else {
            const std::string_view pick = r_.Pick(kNames);
            for (size_t i = 0; i < 11; ++i)
                name[i] = uint8_t(pick[i]);
        }
        if (name[0] == 0) name[0] = 'Q'; // a 0 here would end the folder, which is no mutation of the name
        // Only the 11 name bytes are replaced. The long-name slots in front keep the checksum of
        // the old name, so they will hardly ever match the entry any more.
        w_.WriteBytes(e.offset, std::span<const uint8_t>(name.data(), 11));
        // Byte 12 holds the flags that show the base name or extension in lower case; random bits
        // there test how the short name is rendered.
        const uint8_t ntByte = uint8_t(r_.Next());
        Put(e.offset + 12, ntByte, 1);
        Log("name at " + std::to_string(e.offset) + " randomised, NT byte " + Hex(ntByte));
    }

    void OrphanSlots() {
        switch (r_.Below(4)) {
        case 0: { // the short entry becomes a slot: its own slots and the new one attach to the next entry
            const VolumeMap::Entry& e = AnyEntry();
            const EntryBytes slot = RandomSlot();
            w_.WriteBytes(e.offset, slot);
            Log("entry at " + std::to_string(e.offset) + " replaced by a slot");
            return;
        }
        case 1: { // order bytes and checksums of existing slots
            const VolumeMap::Entry& e = AnyEntry();
            // An entry without a long name has no slots, so nothing is written and the log reports
            // 0 slots.
            for (uint64_t offset : e.slotOffsets) {
                Put(offset, r_.Next(), 1);
                Put(offset + 13, r_.Next(), 1);
            }
            Log("order and checksum of " + std::to_string(e.slotOffsets.size()) + " slots at " +
                std::to_string(e.offset));
            return;
        }
        case 2: { // slots with no entry behind them at the end of a folder
            const VolumeMap::Folder& f = r_.Pick(m_.folders);
            const uint64_t n = 1 + r_.Below(20);
            uint64_t placed = 0;
            // Caught here rather than in Apply so that the slots that did fit are counted and
            // logged instead of the whole step being reported as skipped.
            try {
                for (; placed < n; ++placed)
                    w_.AppendRaw(f.id, RandomSlot());
            } catch (const std::length_error&) { // the folder is full
            }
            Log(std::to_string(placed) + " orphan slots at the end of folder " + std::to_string(f.id));
            return;
        }
        default: { // an over-long name: 63 slots of 13 units, before a deleted entry
            const VolumeMap::Folder& f = r_.Pick(m_.folders);
            // 63 is the largest number the six order bits can hold, giving 819 units where a valid
            // name has at most 255.
            const std::u16string name(63 * 13, u'n');
            const auto shortName = testsupport::ShortName("LONGNAME.TXT");
            // The slots must come directly before their short entry, as a long name belongs to the
            // entry that follows it. Their checksum is made from the intact short name; the
            // deleted marker replaces its first byte only afterwards, as a real deletion would
            // leave it.
            for (const EntryBytes& slot : testsupport::LongNameSlots(name, shortName))
                w_.AppendRaw(f.id, slot);
            testsupport::DirEntry entry = testsupport::DirEntry::Make("LONGNAME.TXT", 0x20, 0, 100);
            entry.name[0] = testsupport::kDeletedMarker;
            w_.AppendEntry(f.id, entry);
            Log("a name of 63 slots in folder " + std::to_string(f.id));
            return;
        }
        }
    }

    // ---- Folder cycles --------------------------------------------------------------------------------
    void FolderToSelf() {
        switch (r_.Below(3)) {
        case 0: { // a new folder entry naming the folder it stands in
            const VolumeMap::Folder& f = r_.Pick(m_.folders);
            w_.AddFolderEntry(f.id, "SELF", ClusterOfFolder(f.id), r_.OneIn(2) ? "Self loop" : "");
            Log("folder " + std::to_string(f.id) + " holds an entry naming itself");
            return;
        }
        case 1: { // an existing folder entry naming the folder it stands in
            // `folder` is the folder the entry stands in, while `self` is the one it originally
            // led to. Whatever that folder held is no longer reachable through this entry.
            const VolumeMap::Entry& e = AnyFolderEntry();
            SetEntryCluster(e.offset, ClusterOfFolder(e.folder));
            Log("folder entry at " + std::to_string(e.offset) + " names its own folder");
            return;
        }
        default: { // "." naming the parent, ".." naming the folder itself (the root has neither)
            // Index 0 is the root, so the draw runs from 1 to size - 1 and needs at least one
            // subfolder in the map.
            const VolumeMap::Folder& f = m_.folders[1 + r_.Below(m_.folders.size() - 1)];
            const uint32_t self = ClusterOfFolder(f.id);
            const uint64_t at = w_.ClusterOffset(self);
            // "." is the first 32-byte entry of the folder and ".." the second. For a folder at
            // cluster 20 whose parent is at 10, "." now says 10 and ".." says 20.
            SetEntryCluster(at, ClusterOfFolder(f.parent));
            SetEntryCluster(at + 32, self);
            Log("dot entries of folder " + std::to_string(f.id) + " swapped");
            return;
        }
        }
    }

    void FolderToAncestor() {
        const VolumeMap::Folder& f = r_.Pick(m_.folders);
        // Collects the folders above f up to the root. For C in root/A/B/C, listed parents first,
        // this gives B, A and the root. The climb ends only at kRoot, so each parent on the way
        // must itself be in the map.
        std::vector<FatByteWriter::DirId> ancestors = {f.parent};
        for (FatByteWriter::DirId id = f.parent; id != FatByteWriter::kRoot;) {
            for (const VolumeMap::Folder& g : m_.folders)
                if (g.id == id) id = g.parent;
            ancestors.push_back(id);
        }
        const FatByteWriter::DirId ancestor = r_.Pick(ancestors);
        const auto placed = w_.AddLoopToAncestor(f.id, "UP", ancestor);
        // Half of the loops hang on a deleted entry, so code that follows deleted folders meets
        // them as well as code that walks live ones.
        if (r_.OneIn(2)) w_.MarkDeleted(placed.entryOffset);
        Log("folder " + std::to_string(f.id) + " holds an entry naming ancestor " + std::to_string(ancestor));
    }

    // ---- Raw bytes ------------------------------------------------------------------------------------
    void DirectoryBytes() {
        const uint32_t cluster = r_.Pick(m_.directoryClusters);
        const uint64_t base = w_.ClusterOffset(cluster);
        // The 1 to 32 writes may hit the same byte twice. They fall on names, attributes, clusters
        // and slots alike, so one cluster can show several kinds of damage at once.
        const uint64_t n = 1 + r_.Below(32);
        for (uint64_t i = 0; i < n; ++i)
            Put(base + r_.Below(w_.BytesPerCluster()), r_.Next(), 1);
        Log(std::to_string(n) + " random bytes in directory cluster " + std::to_string(cluster));
    }

    void CarvedHeaderBytes() {
        const uint64_t base = r_.Pick(m_.carvedHeaderOffsets);
        const uint64_t n = 1 + r_.Below(8);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t at = base + r_.Below(64);
            // Four bytes of 0xFF are meant to fill a whole length field, which single random bytes
            // would rarely do. The position is not aligned, and a write starting at byte 63 runs
            // on to byte 66.
            if (r_.OneIn(3))
                Put(at, 0xFFFFFFFF, 4);
            else
                Put(at, r_.Next(), 1);
        }
        Log(std::to_string(n) + " changes in the carved header at " + std::to_string(base));
    }

    // Only records the length; the image in the writer stays whole, so mutations applied
    // afterwards still have their targets. Whoever saves the image cuts the file. A second
    // truncation in the same plan replaces the first.
    void Truncate() {
        const uint64_t total = w_.Bytes().size();
        const uint64_t fatEnd = w_.FirstDataSector() * w_.Layout().bytesPerSector;
        // The fixed lengths cut in or right after the boot sector, and the next falls anywhere
        // before the data area. Of the two cuts in the data area, the first is rounded down to
        // whole sectors (a draw of 1300 becomes 1024) and the second may end inside a sector. The
        // last loses a single byte.
        const std::vector<uint64_t> lengths = {0,
                                               100,
                                               511,
                                               512,
                                               r_.Below(fatEnd),
                                               fatEnd + r_.Below(total - fatEnd) / 512 * 512,
                                               fatEnd + r_.Below(total - fatEnd),
                                               total - 1};
        plan_.truncateTo = r_.Pick(lengths);
        Log("image cut to " + std::to_string(*plan_.truncateTo) + " of " + std::to_string(total) + " bytes");
    }

    // All four are references: the objects belong to the caller and must outlive the Mutator.
    SeedRandom& r_;
    FatByteWriter& w_;
    const VolumeMap& m_;
    MutationPlan& plan_;
};

} // namespace

// These names head the log lines written by Apply. kCount, or a number cast from outside the enum,
// gives "?".
const char* MutationName(Mutation kind) {
    switch (kind) {
    case Mutation::kBootField:
        return "boot field";
    case Mutation::kBootBytes:
        return "boot bytes";
    case Mutation::kFatLoop:
        return "FAT loop";
    case Mutation::kFatCrossLink:
        return "FAT cross-link";
    case Mutation::kFatOutOfRange:
        return "FAT out of range";
    case Mutation::kFatBadMark:
        return "FAT bad mark";
    case Mutation::kFatRandom:
        return "FAT random";
    case Mutation::kEntryAttributes:
        return "entry attributes";
    case Mutation::kEntrySize:
        return "entry size";
    case Mutation::kEntryCluster:
        return "entry cluster";
    case Mutation::kEntryName:
        return "entry name";
    case Mutation::kOrphanSlots:
        return "orphan slots";
    case Mutation::kFolderToSelf:
        return "folder to self";
    case Mutation::kFolderToAncestor:
        return "folder to ancestor";
    case Mutation::kDirectoryBytes:
        return "directory bytes";
    case Mutation::kCarvedHeaderBytes:
        return "carved header bytes";
    case Mutation::kTruncate:
        return "truncate";
    case Mutation::kCount:
        break;
    }
    return "?";
}

// One indented line per log entry in the order of application, for a failure message; an empty log
// gives an empty string.
std::string MutationPlan::Describe() const {
    std::string text;
    for (const std::string& line : log)
        text += "  " + line + "\n";
    return text;
}

// The seed alone decides the damage: the same seed on the same volume gives the same plan, so a
// failing seed can be run again on its own. The writer's image is changed in place, while a
// truncation is left in the plan for the caller to carry out.
MutationPlan MutateForSeed(uint64_t seed, FatByteWriter& writer, const VolumeMap& map) {
    MutationPlan plan;
    SeedRandom random(seed);
    Mutator mutator(random, writer, map, plan);
    const auto count = uint64_t(Mutation::kCount);
    // The remainder walks through the kinds in enum order, so as many consecutive seeds as there
    // are kinds use each of them once as the first mutation.
    mutator.Apply(Mutation(seed % count));
    // The extras spare the boot sector: a refused one would keep the other damage from being reached.
    const auto firstAfterBoot = uint64_t(Mutation::kBootBytes) + 1;
    // 0 to 3 more mutations, which may repeat the first kind or each other. Leaving out the boot
    // kinds relies on kBootBytes being the last of them in the enum and on no boot kind standing
    // after it.
    const uint64_t extra = random.Below(4);
    for (uint64_t i = 0; i < extra; ++i)
        mutator.Apply(Mutation(firstAfterBoot + random.Below(count - firstAfterBoot)));
    return plan;
}

} // namespace robustness
