// CFAT16FileSystem: boot-sector acceptance, 16-bit FAT entries and the free-cluster measure.
//
// Implementation notes:
// - A FAT entry is read only for a cluster the FAT holds (its 16-bit capacity), from the first FAT; a
//   store writes that FAT sector into every copy (FAT16 has no ExtFlags).
// - The free-cluster measure may run while a scan runs: it opens a volume of its own and reads the FAT
//   there, never through the engine's source. Its chain text is capped as every chain text is.
#include "FAT16FileSystem.h"
#include "SideVolume.h"

#include "PluginMessages.h"
#include "Undelete.h"

#include <cstdio>
#include <string>

namespace {

// Appends "- %u " for `cluster` unless the text reached the cap.
void AppendCluster(std::string& text, uint64_t cluster) {
    if (text.size() >= CFATFileSystem::kMaxChainTextBytes) return;
    char number[24];
    std::snprintf(number, sizeof number, "- %u ", uint32_t(cluster));
    text += number;
}

} // namespace

CFAT16FileSystem::CFAT16FileSystem() {
    m_wFATType = uint16_t(fat::FatKind::kFat16);
}

CFAT16FileSystem::~CFAT16FileSystem() = default;

std::unique_ptr<CFATFileSystem> CFAT16FileSystem::NewEngineOfTheSameType() const {
    return std::make_unique<CFAT16FileSystem>();
}

int CFAT16FileSystem::ParseBootSector() {
    return ParseBootSectorAs(fat::FatKind::kFat16);
}

uint64_t CFAT16FileSystem::GetOffsetAndSectorFromFAT(_ULARGE_INTEGER cluster, uint32_t& offset) const {
    return FatSectorOf(cluster.QuadPart * 2, offset);
}

int CFAT16FileSystem::GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry) {
    return ReadWholeByteFatEntry(cluster, fat::FatKind::kFat16, entry);
}

int CFAT16FileSystem::StoreFATEntry(uint32_t cluster, uint32_t value) {
    uint32_t offset = 0;
    const uint64_t sector = GetOffsetAndSectorFromFAT(MakeULarge(cluster), offset);
    if (m_Sector.ReadSector(MakeULarge(sector)) != 0) return rc::kReadFailed;
    if (uint64_t(offset) + 2 > m_Sector.m_dwBufferSize) return rc::kReadFailed;
    m_Sector.m_pBuffer[offset] = uint8_t(value);
    m_Sector.m_pBuffer[offset + 1] = uint8_t(value >> 8);
    return fat::undelete::WriteFatSector(*this, sector);
}

int CFAT16FileSystem::CheckForUnusedEntriesInFAT(_ULARGE_INTEGER cluster, uint32_t& count, short& percent,
                                                 CStringA& chain) {
    chain = "";
    if (m_wMode == kModePhysicalDrive) { // no volume to read a FAT from: every cluster is listed
        std::string text;
        for (uint64_t i = 0; i < count && text.size() < kMaxChainTextBytes; ++i)
            AppendCluster(text, cluster.QuadPart + i);
        chain = text.c_str();
        percent = 100;
        return rc::kOk;
    }
    CStringA path = m_pszDevicePath ? CStringA(m_pszDevicePath) : m_strSourceName;
    if (path.IsEmpty()) return rc::kReadFailed;
    SideVolume volume(*this);
    if (volume.Start(const_cast<char*>(path.GetString())) != rc::kOk) return rc::kReadFailed;
    auto& on = static_cast<CFAT16FileSystem&>(volume.Engine());
    if (cluster.QuadPart > UINT32_MAX) return on.CountFreeClusters(0, count, percent, chain);
    return on.CountFreeClusters(uint32_t(cluster.QuadPart), count, percent, chain);
}

int CFAT16FileSystem::CountFreeClusters(uint32_t first, uint32_t& count, short& percent, CStringA& chain) {
    const uint32_t n = count;
    std::string text;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t cluster = uint64_t(first) + i;
        uint32_t entry = 0;
        if (ValidCluster(cluster) && GetIthFATEntry(MakeULarge(cluster), entry) != rc::kOk)
            return rc::kReadFailed;
        if (!ValidCluster(cluster) || entry != 0) { // in use, or outside the volume
            percent = short((uint64_t(i) * 100 + n - 1) / n);
            count = i;
            chain = text.c_str();
            return rc::kOk;
        }
        AppendCluster(text, cluster);
    }
    percent = 100;
    chain = text.c_str();
    return rc::kOk;
}
