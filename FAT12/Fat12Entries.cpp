// CFAT12FileSystem: 12-bit FAT entries. The entry of cluster c takes 12 bits from byte 3c/2 of the first
// FAT: for an even c the low 12 bits of the little-endian word there, for an odd c its high 12 bits. An
// entry whose first byte is the last byte of a FAT sector takes its second byte from the first byte of the
// next sector.
//
// Implementation notes:
// - Entries are read and stored byte by byte, never as 16-bit words: each entry shares one of its bytes
//   with a neighbour, whose nibble stays as it is.
// - The engine has one sector buffer. A straddling entry's first byte is taken from it before the next
//   sector is read into it; a store writes the first sector (into every FAT copy) before it reads the next.
// - Only clusters whose 12 bits lie inside the FAT are read; any other answers 3 and reads nothing.
#include "Fat12EntryWriter.h"

#include "PluginMessages.h"

namespace {

// The FAT byte where a cluster's entry begins.
uint64_t FirstByteOfEntry(uint64_t cluster) {
    return cluster * 3 / 2;
}

uint16_t EntryFromBytes(uint64_t cluster, uint8_t first, uint8_t second) {
    const uint16_t word = uint16_t(first | second << 8);
    return (cluster & 1) != 0 ? uint16_t(word >> 4) : uint16_t(word & 0x0FFF);
}

} // namespace

uint64_t CFAT12FileSystem::GetOffsetAndSectorFromFAT(_ULARGE_INTEGER cluster, uint32_t& offset,
                                                     short& straddle) const {
    const uint64_t sector = FatSectorOf(FirstByteOfEntry(cluster.QuadPart), offset);
    straddle = kInOneSector;
    if (m_Bpb.bytesPerSector != 0 && offset == m_Bpb.bytesPerSector - 1u)
        straddle = (cluster.QuadPart & 1) != 0 ? kStraddleOdd : kStraddleEven;
    return sector;
}

int CFAT12FileSystem::GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry) {
    if (m_Bpb.bytesPerSector == 0 ||
        cluster.QuadPart > fat::FatEntryCapacity(m_Bpb, fat::FatKind::kFat12) + 1)
        return rc::kReadFailed; // not in the FAT
    uint32_t offset = 0;
    short straddle = kInOneSector;
    const uint64_t sector = GetOffsetAndSectorFromFAT(cluster, offset, straddle);
    if (m_Sector.ReadSector(MakeULarge(sector)) != 0) return rc::kReadFailed;
    if (uint64_t(offset) + (straddle == kInOneSector ? 2 : 1) > m_Sector.m_dwBufferSize)
        return rc::kReadFailed;
    const uint8_t first = m_Sector.m_pBuffer[offset];
    uint8_t second = 0;
    if (straddle == kInOneSector) {
        second = m_Sector.m_pBuffer[offset + 1];
    } else {
        if (m_Sector.ReadSector(MakeULarge(sector + 1)) != 0 || m_Sector.m_dwBufferSize == 0)
            return rc::kReadFailed;
        second = m_Sector.m_pBuffer[0];
    }
    entry = EntryFromBytes(cluster.QuadPart, first, second);
    return rc::kOk;
}

int CFAT12FileSystem::StoreFATEntry(uint32_t cluster, uint32_t value) {
    EntryWriter writer(*this);
    if (int code = writer.Store(cluster, uint16_t(value & 0x0FFF))) return code;
    return writer.Finish();
}

// ---- EntryWriter. ---------------------------------------------------------------------------------------

int CFAT12FileSystem::EntryWriter::Store(uint32_t cluster, uint16_t value) {
    const uint64_t first = FirstByteOfEntry(cluster);
    value &= 0x0FFF;
    if ((cluster & 1) == 0) {
        // Even: the whole first byte, the low nibble of the second.
        if (int code = SetBits(first, uint8_t(value), 0xFF)) return code;
        return SetBits(first + 1, uint8_t(value >> 8), 0x0F);
    }
    // Odd: the high nibble of the first byte, the whole second.
    if (int code = SetBits(first, uint8_t(value << 4), 0xF0)) return code;
    return SetBits(first + 1, uint8_t(value >> 4), 0xFF);
}

int CFAT12FileSystem::EntryWriter::SetBits(uint64_t fatByte, uint8_t bits, uint8_t owned) {
    const uint32_t bps = fs_.m_Bpb.bytesPerSector;
    if (bps == 0) return rc::kReadFailed;
    uint32_t offset = 0;
    const uint64_t sector = fs_.FatSectorOf(fatByte, offset);
    if (!loaded_ || *loaded_ != sector) {
        if (int code = Finish()) return code;
        CSector& source = fs_.m_Sector;
        if (source.ReadSector(MakeULarge(sector)) != 0 || source.m_dwBufferSize < bps) {
            source.Forget();
            return rc::kReadFailed;
        }
        loaded_ = sector;
    }
    uint8_t& byte = fs_.m_Sector.m_pBuffer[offset];
    byte = uint8_t((byte & ~owned) | (bits & owned));
    return rc::kOk;
}

int CFAT12FileSystem::EntryWriter::Finish() {
    if (!loaded_) return rc::kOk;
    const uint64_t sector = *loaded_;
    loaded_.reset();
    const int code = fat::undelete::WriteFatSector(fs_, sector);
    // What the buffer holds is on disk only when every copy took it.
    if (code != rc::kOk) fs_.m_Sector.Forget();
    return code;
}
