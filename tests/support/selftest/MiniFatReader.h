// Just enough FAT reading for the self-tests to look at raw directory entries of an image, written
// independently of FatByteWriter so the two cannot share a mistake. Sane images only: it follows a chain
// for at most the volume's cluster count.
#pragma once

#include "FatType.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace selftest {

using RawEntry = std::array<uint8_t, 32>;

// The constructor turns the boot sector's fields into sector numbers; Folder then walks from the
// root through Chain and Entries to raw 32-byte entries. Image bytes are read with at(), so an
// offset beyond the image throws std::out_of_range.
class MiniFatReader {
public:
    MiniFatReader(std::vector<uint8_t> image, testsupport::FatType type)
        : image_(std::move(image)), type_(type) {
        bps_ = U16(11);
        spc_ = image_.at(13);
        reserved_ = U16(14);
        fats_ = image_.at(16);
        rootEntries_ = U16(17);
        // FAT32 leaves the 16-bit size at 22 zero and uses the 32-bit one at 36; the sector total
        // below falls back in the same way.
        spf_ = U16(22) != 0 ? U16(22) : U32(36);
        uint64_t total = U16(19) != 0 ? U16(19) : U32(32);
        rootSector_ = reserved_ + uint64_t(fats_) * spf_;
        // Rounds the root area up to whole sectors: 512 entries of 32 bytes take 32 sectors of 512
        // bytes. With no root entries, as on FAT32, the term is 0 and the data starts at
        // rootSector_.
        dataSector_ = rootSector_ + (uint64_t(rootEntries_) * 32 + bps_ - 1) / bps_;
        clusters_ = (total - dataSector_) / spc_;
    }

    // Raw entries of the folder at `path`, given as a list of 11-byte short names ("DOCS       ").
    std::vector<RawEntry> Folder(const std::vector<std::string>& path) const {
        std::vector<RawEntry> entries = Root();
        for (const std::string& name : path) {
            const RawEntry* found = nullptr;
            // There is no break at a match, so of two equal names the last one wins.
            for (const RawEntry& e : entries)
                if (e[0] != 0xE5 && (e[11] & 0x10) && e[11] != 0x0F &&
                    std::string(e.begin(), e.begin() + 11) == name)
                    found = &e;
            if (!found) throw std::runtime_error("MiniFatReader: no folder " + name);
            // High word from bytes 20 and 21, low word from 26 and 27. `found` points into the
            // vector being replaced, so it has to be read before the assignment takes place.
            entries = Chain(uint32_t((*found)[20] | (*found)[21] << 8) << 16 |
                            uint32_t((*found)[26] | (*found)[27] << 8));
        }
        return entries;
    }

    // The long name spelled by the slots just before entries[index], decoded to ASCII ('?' otherwise).
    static std::string LongNameBefore(const std::vector<RawEntry>& entries, size_t index) {
        static constexpr int kUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        std::string name;
        // The slot nearest the short entry holds the first 13 characters, hence the backward walk:
        // "Minutes of the meeting.txt" comes as "Minutes of th" and then "e meeting.txt". Byte 0
        // is not looked at, so deleted slots still spell their name.
        for (size_t i = index; i-- > 0 && entries[i][11] == 0x0F;)
            for (int offset : kUnits) {
                uint16_t unit = uint16_t(entries[i][offset] | entries[i][offset + 1] << 8);
                // 0x0000 ends the name and 0xFFFF pads the rest of the slot; a name that fills its
                // slots exactly has neither.
                if (unit == 0x0000 || unit == 0xFFFF) break;
                name += unit < 0x80 ? char(unit) : '?';
            }
        return name;
    }

private:
    uint16_t U16(size_t at) const { return uint16_t(image_.at(at) | image_.at(at + 1) << 8); }
    uint32_t U32(size_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }

    std::vector<RawEntry> Root() const {
        if (type_ == testsupport::FatType::Fat32) return Chain(U32(44));
        return Entries(rootSector_ * bps_, rootEntries_);
    }

    std::vector<RawEntry> Entries(uint64_t offset, uint64_t count) const {
        std::vector<RawEntry> entries(count);
        for (uint64_t i = 0; i < count; ++i)
            for (size_t b = 0; b < 32; ++b)
                entries[i][b] = image_.at(offset + i * 32 + b);
        return entries;
    }

    uint32_t Next(uint32_t cluster) const {
        uint64_t fat = uint64_t(reserved_) * bps_;
        switch (type_) {
        case testsupport::FatType::Fat12: {
            // FAT12 packs two entries into three bytes: cluster 4 is the low 12 bits of the pair
            // at byte 6, cluster 5 the high 12 bits of the pair at byte 7.
            uint16_t pair = U16(fat + cluster * 3 / 2);
            return cluster % 2 ? pair >> 4 : pair & 0xFFF;
        }
        case testsupport::FatType::Fat16:
            return U16(fat + cluster * 2);
        case testsupport::FatType::Fat32:
            return U32(fat + cluster * 4) & 0x0FFFFFFF;
        }
        return 0;
    }

    // Returns the entries in chain order, unused ones included, so callers must check byte 0
    // themselves. A start cluster below 2 gives an empty list.
    std::vector<RawEntry> Chain(uint32_t cluster) const {
        const uint32_t end = type_ == testsupport::FatType::Fat12   ? 0xFF8
                             : type_ == testsupport::FatType::Fat16 ? 0xFFF8
                                                                    : 0x0FFFFFF8;
        std::vector<RawEntry> entries;
        for (uint64_t steps = 0; cluster >= 2 && cluster < end && steps < clusters_; ++steps) {
            // Cluster numbers start at 2, so cluster 2 is the one at dataSector_.
            uint64_t offset = (dataSector_ + uint64_t(cluster - 2) * spc_) * bps_;
            auto part = Entries(offset, uint64_t(spc_) * bps_ / 32);
            entries.insert(entries.end(), part.begin(), part.end());
            cluster = Next(cluster);
        }
        return entries;
    }

    std::vector<uint8_t> image_;
    testsupport::FatType type_;
    uint32_t bps_, spc_, reserved_, fats_, rootEntries_, spf_;
    uint64_t rootSector_, dataSector_, clusters_;
};

} // namespace selftest
