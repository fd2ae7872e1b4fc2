// The whole-disk list: the physical disks with a known partition scheme as PysicalDrive records, and the
// disk-image test.
//
// Implementation notes:
// - The facts come from sysfs and the disks' own first sectors (platform::ListWholeDisks): no command is
//   run and no file is written, so no disk or volume name ever reaches a shell.
// - A record's name is "disk" + N in full, N the number the whole-disk scan and save resolve again; a disk
//   whose N does not fit the application's int disk number is left out.
// - Blocks are min(size, 0xFFFFFFFF): the scan's sector count is 32-bit, so a disk of 2 TiB or more is
//   listed and scanned over its first 2 TiB.
// - A refresh moves the records it replaces to g_KeptDiskRecords; they go when the core is unloaded.
#include "CoreDllApp.h"

#include "CoreGlobals.h"
#include "ListBlock.h"
#include "PartitionScheme.h"

#include "MediaFacts.h"
#include "MountTable.h"

#include <algorithm>
#include <climits>

namespace {

PysicalDrive* NewDiskRecord(const std::string& name, const char* scheme, uint32_t blocks, char* model) {
    auto* record = new PysicalDrive{};
    record->m_pszModel = model;
    try {
        record->m_pszName = CopyRecordText(name);
        record->m_pszScheme = CopyRecordText(scheme);
    } catch (...) {
        FreeDiskRecord(record);
        throw;
    }
    record->m_dwBlocks = blocks;
    return record;
}

} // namespace

void FreeDiskRecord(PysicalDrive* record) {
    if (!record) return;
    std::free(record->m_pszName);
    std::free(record->m_pszScheme);
    std::free(record->m_pszModel);
    delete record;
}

const char* CCoreDllApp::DriveType(const platform::WholeDiskEntry& disk) {
    return PartitionSchemeText(disk.head);
}

uint32_t CCoreDllApp::CalculateBlock(const platform::WholeDiskEntry& disk) {
    return uint32_t(std::min<uint64_t>(disk.sectors, 0xFFFFFFFF));
}

char* CCoreDllApp::DiskModelName(const platform::WholeDiskEntry& disk) {
    return disk.media.model ? CopyRecordText(*disk.media.model) : nullptr;
}

int CCoreDllApp::ListPysicalDrive(int excludeImages) {
    for (const platform::WholeDiskEntry& disk : platform::ListWholeDisks()) {
        const char* scheme = DriveType(disk);
        if (!scheme || disk.number > uint64_t(INT_MAX)) continue;
        const uint32_t blocks = CalculateBlock(disk);
        if (blocks == 0) continue;
        if (excludeImages == 1 && disk.media.diskImage) continue;
        AppendRecord(VectorPysicalDeviceList,
                     NewDiskRecord("disk" + std::to_string(disk.number), scheme, blocks, DiskModelName(disk)),
                     &FreeDiskRecord);
    }
    return 0;
}

ListResult* CCoreDllApp::PysicalVolumeList(int excludeImages) {
    return ReadList(m_DiskListLock, VectorPysicalDeviceList, [&] { ListPysicalDrive(excludeImages); });
}

ListResult* CCoreDllApp::PysicalRefreshVolume(int excludeImages) {
    return RefreshList(m_bDiskRefreshing, m_DiskListLock, VectorPysicalDeviceList, [&] {
        g_KeptDiskRecords.insert(g_KeptDiskRecords.end(), VectorPysicalDeviceList.begin(),
                                 VectorPysicalDeviceList.end());
        VectorPysicalDeviceList.clear();
        ListPysicalDrive(excludeImages);
    });
}

bool CCoreDllApp::IsDriveDiskImage(const char* name) const {
    if (!name) return true;
    const std::string text = name;
    std::string kernelName;
    if (const std::optional<uint64_t> number = platform::ParseWholeDiskPath(("/dev/" + text).c_str()))
        kernelName = platform::WholeDiskKernelName(*number);
    else if (!text.empty() && text[0] == '/')
        kernelName = platform::KernelNameOf(platform::MountTable::Read().DeviceForMountPoint(text));
    else
        kernelName = text;
    const platform::MediaFacts facts = platform::ReadMediaFacts(kernelName);
    return facts.wholeDisk.empty() || facts.diskImage;
}
