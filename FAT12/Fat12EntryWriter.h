// CFAT12FileSystem::EntryWriter: stores 12-bit FAT entries, each into the bits it owns of its two FAT
// bytes, through the engine's sector buffer. The FAT sector being edited stays in the buffer while the
// entries that lie in it are stored; moving on to another sector, or Finish, writes it into every FAT copy
// first. Nothing else may read through the engine's sector buffer between two calls.
#pragma once

#include "FAT12FileSystem.h"

#include "Undelete.h"

#include <cstdint>
#include <optional>

class CFAT12FileSystem::EntryWriter {
public:
    explicit EntryWriter(CFAT12FileSystem& fs) : fs_(fs) {}
    // Edits never written are not what the volume holds: the buffer forgets its sector.
    ~EntryWriter() {
        if (loaded_) fs_.m_Sector.Forget();
    }
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // Stores the 12 bits of `value` as the entry of `cluster`: 0, 3 when a FAT sector cannot be read, 6
    // when one cannot be written.
    int Store(uint32_t cluster, uint16_t value);
    // Writes the sector being edited: 0 or 6.
    int Finish();

private:
    // The bits `owned` of first-FAT byte `fatByte` take those of `bits`.
    int SetBits(uint64_t fatByte, uint8_t bits, uint8_t owned);

    CFAT12FileSystem& fs_;
    std::optional<uint64_t> loaded_; // the FAT sector the buffer holds, edited and not yet written
};
