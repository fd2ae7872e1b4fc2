// FAT32 in-place undelete: RecoverFile on the shared undelete plan with FAT32's steps, and the FAT writer
// WriteDataToCluster.
//
// Implementation notes:
// - A FAT entry keeps its top 4 bits; only the low 28 take the link. Each FAT sector of the run is read,
//   changed and written once, into the live copy: the first FAT and then every further copy, or with
//   mirroring off the active FAT alone.
// - A cluster of the run in use by another file answers 3.
// - The free-cluster count is FSInfo's: when the volume has a sound FSInfo sector whose count is not already
//   unknown, the count is set to 0xFFFFFFFF after the short entry is written.
#include "FAT32FileSystem.h"
#include "WritableSource.h"

#include "LittleEndian.h"
#include "PluginMessages.h"
#include "Undelete.h"

#include <optional>

namespace {

constexpr uint32_t kLinkMask = 0x0FFFFFFF;
constexpr uint32_t kEndOfChainWritten = 0x0FFFFFFF;

// FSInfo sector: lead signature at 0, structure signature at 484, free-cluster count at 488, trail
// signature at 508; the boot sector names the sector at offset 48.
constexpr size_t kBootFsInfoSector = 48;
constexpr uint32_t kFsInfoLeadSignature = 0x41615252;
constexpr uint32_t kFsInfoStructSignature = 0x61417272;
constexpr uint32_t kFsInfoTrailSignature = 0xAA550000;
constexpr size_t kFsInfoFreeCount = 488;
constexpr uint32_t kUnknownFreeCount = 0xFFFFFFFF;

void Store32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

class Fat32Steps : public fat::undelete::TypeSteps {
public:
    explicit Fat32Steps(CFAT32FileSystem& fs) : fs_(fs) {}

    int RunInUseCode() const override { return rc::kReadFailed; }

    // The caller has checked that the clusters are valid and free.
    int WriteRun(uint32_t first, uint64_t count) override {
        const uint32_t bps = fs_.m_Bpb.bytesPerSector;
        const uint64_t end = uint64_t(first) + count;
        uint64_t cluster = first;
        while (cluster < end) {
            uint32_t offset = 0;
            const uint64_t sector = fs_.GetOffsetAndSectorFromFAT(MakeULarge(cluster), offset);
            if (fs_.m_Sector.ReadSector(MakeULarge(sector)) != 0) return rc::kReadFailed;
            for (; cluster < end && offset + 4 <= bps; ++cluster, offset += 4) {
                uint8_t* slot = fs_.m_Sector.m_pBuffer + offset;
                const uint32_t value = cluster + 1 == end ? kEndOfChainWritten : uint32_t(cluster + 1);
                Store32(slot, (value & kLinkMask) | (fat::Le32(slot) & ~kLinkMask));
            }
            if (int code = fat::undelete::WriteFatSector(fs_, sector)) return code;
        }
        return rc::kOk;
    }

    void PlanFreeCount() override {
        const uint16_t sector = fat::Le16(fs_.m_BootSector + kBootFsInfoSector);
        if (sector < 1 || sector >= fs_.m_Bpb.reservedSectors ||
            fs_.m_Sector.ReadSector(MakeULarge(sector)) != 0)
            return;
        const uint8_t* info = fs_.m_Sector.m_pBuffer;
        if (fat::Le32(info) == kFsInfoLeadSignature && fat::Le32(info + 484) == kFsInfoStructSignature &&
            fat::Le32(info + 508) == kFsInfoTrailSignature &&
            fat::Le32(info + kFsInfoFreeCount) != kUnknownFreeCount)
            fsInfo_ = sector;
    }

    int MarkFreeCountUnknown() override {
        if (!fsInfo_) return rc::kOk;
        if (fs_.m_Sector.ReadSector(MakeULarge(*fsInfo_)) != 0) return rc::kReadFailed;
        Store32(fs_.m_Sector.m_pBuffer + kFsInfoFreeCount, kUnknownFreeCount);
        if (fs_.m_Sector.WriteSector(MakeULarge(*fsInfo_), fat::undelete::kFatWriteKind, 1) != 0)
            return rc::kSectorWriteFailed;
        return rc::kOk;
    }

private:
    CFAT32FileSystem& fs_;
    std::optional<uint64_t> fsInfo_; // the FSInfo sector, when the volume has a sound one
};

} // namespace

int CFAT32FileSystem::WriteDataToCluster(_ULARGE_INTEGER cluster, uint32_t value) {
    if (ScanRunning()) return rc::kCannotSave;
    if (!ValidCluster(cluster.QuadPart) || fat::ActiveFatMissing(m_Bpb)) return rc::kReadFailed;
    uint32_t entry = 0;
    if (GetIthFATEntry(cluster, entry) != rc::kOk) return rc::kReadFailed;
    if (entry != 0) return rc::kOk; // a cluster in use keeps its entry
    uint32_t offset = 0;
    const uint64_t sector = GetOffsetAndSectorFromFAT(cluster, offset);
    WritableSource writable(*this);
    if (int code = writable.Open()) return code;
    if (m_Sector.ReadSector(MakeULarge(sector)) != 0) return rc::kReadFailed;
    uint8_t* slot = m_Sector.m_pBuffer + offset;
    Store32(slot, (value & kLinkMask) | (fat::Le32(slot) & ~kLinkMask));
    return fat::undelete::WriteFatSector(*this, sector);
}

int CFAT32FileSystem::RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster,
                                  uint32_t /*unused1*/, short /*unused2*/, CStringA /*unused3*/,
                                  CStringA /*unused4*/, _ULARGE_INTEGER entrySector, uint32_t entryOffset,
                                  uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                                  const char* wideLongName) {
    Fat32Steps steps(*this);
    return RecoverInPlace({shortName, longName, singleCluster, entrySector.QuadPart, entryOffset, sectorCount,
                           firstCluster.QuadPart, wideLongName},
                          steps);
}
