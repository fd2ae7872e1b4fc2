// CHfsFileSystem: reading the volume's headers and allocation bitmap from the open source, and the two
// block questions of the scan.
//
// Implementation notes:
// - A parse starts from empty volume values, so a failed parse leaves nothing of an earlier volume.
// - The bitmap holds the bits of the blocks on the source only (at most their 512-byte sectors), is
//   zero-filled and read one sector at a time: no size read from the volume is ever allocated or read in
//   one piece. A sector that cannot be read stays zero, so its blocks read as free.
#include "HfsFileSystem.h"

#include "carving/CheckerFrame.h"

#include <cstdio>
#include <cstring>

int CHfsFileSystem::ReadOneSector(uint64_t sector, std::span<uint8_t, hfs::kSectorBytes> out) {
    const int rc = carving::ReadSectorInto(m_Sector, sector, out.data(), hfs::kSectorBytes);
    if (rc != 0) std::memset(out.data(), 0, out.size());
    return rc;
}

int CHfsFileSystem::ParseHeaderForHFS() {
    m_Volume = {};
    m_AllocationBitmap.clear();
    m_AllocationBitmap.shrink_to_fit();
    m_dwTotalBlocks = 0;
    m_dwBlockSize = 0;

    uint8_t first[hfs::kSectorBytes];
    if (ReadOneSector(hfs::kHeaderSector, first) != 0) return 3;
    const hfs::MasterBlock master = hfs::DecodeMasterBlock(first);
    if (master.result != 0) return master.result;
    uint8_t embedded[hfs::kSectorBytes];
    std::span<const uint8_t, hfs::kSectorBytes> header = first;
    if (master.kind == hfs::VolumeKind::kWrapped) {
        if (ReadOneSector(hfs::VolumeHeaderSector(master), embedded) != 0) return 3;
        header = embedded;
    }
    const hfs::DecodedVolume decoded = hfs::DecodeVolume(master, header);
    if (decoded.result != 0) return decoded.result;

    m_Volume = decoded.volume;
    m_dwTotalBlocks = hfs::BlocksOnDevice(m_Volume, SourceBytes() / hfs::kSectorBytes);
    m_dwBlockSize = m_Volume.blockSize;
    LoadAllocationBitmap();
    return 0;
}

void CHfsFileSystem::LoadAllocationBitmap() {
    m_AllocationBitmap.assign(hfs::BitmapBytes(m_dwTotalBlocks), 0);
    bool failed = false;
    uint8_t* at = m_AllocationBitmap.data();
    for (const hfs::SectorRun& run : hfs::BitmapRuns(m_Volume, m_AllocationBitmap.size())) {
        for (uint64_t k = 0; k < run.count; ++k, at += hfs::kSectorBytes)
            failed |= ReadOneSector(run.first + k,
                                    std::span<uint8_t, hfs::kSectorBytes>(at, hfs::kSectorBytes)) != 0;
    }
    if (failed)
        std::puts(m_Volume.kind == hfs::VolumeKind::kHfs
                      ? "Reading the VolumeBitmap file contents into a buffer failed"
                      : "Reading the allocation file contents into a buffer failed");
}

uint64_t CHfsFileSystem::GetFirstSecotrOfBlockNumber(_ULARGE_INTEGER block) const {
    return m_Volume.FirstSector(block.QuadPart);
}

int CHfsFileSystem::checkIfBlockUsed(_ULARGE_INTEGER block) const {
    return hfs::BlockInUse(m_AllocationBitmap, block.QuadPart) ? 1 : 0;
}
