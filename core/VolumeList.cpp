// The volume list: the mounted FAT12, FAT16, FAT32 and HFS volumes as _driveInfo records.
//
// Implementation notes:
// - One mount-table snapshot per build: network entries, bind mounts and repeated sources go first, then
//   every entry but the "msdos" and "hfs" families, so pseudo file systems never cost a Sectrel load; each
//   detection works on the snapshot's type and device (a mount table that changes during the build, or
//   one that blocks, is read once).
// - A listed volume's detection is its own: the file-system code and the boot-sector state of theApp,
//   which the saves after a scan rely on, stay as the scan left them.
// - Mount paths are the real mount points, so two volumes of one label stay apart; optical drives are
//   left out, disk images too when excludeImages is 1.
// - Sizes come from statvfs of the mount point, free blocks clamped to 32 bits.
#include "CoreDllApp.h"

#include "CoreGlobals.h"
#include "ListBlock.h"

#include "LittleEndian.h"

#include "DeviceOpen.h"
#include "MediaFacts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/statvfs.h>

namespace {

struct VolumeSpace {
    bool known = false;
    uint32_t freeBlocks = 0;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
};

VolumeSpace SpaceOf(const std::string& mountPoint) {
    VolumeSpace space;
    struct statvfs st;
    if (::statvfs(platform::HostPath(mountPoint).c_str(), &st) != 0) return space;
    const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    space.known = true;
    space.freeBlocks = st.f_bfree > UINT32_MAX ? UINT32_MAX : uint32_t(st.f_bfree);
    space.freeBytes = uint64_t(st.f_bfree) * unit;
    space.totalBytes = uint64_t(st.f_blocks) * unit;
    return space;
}

// A zeroed record with its texts, taken with malloc as the records of the list are.
_driveInfo* NewRecord(const std::string& mountPoint, const char* fileSystem, const std::string& device) {
    auto* record = static_cast<_driveInfo*>(std::calloc(1, sizeof(_driveInfo)));
    if (!record) throw std::bad_alloc();
    try {
        record->m_pszMountPath = CopyRecordText(mountPoint);
        record->m_pszFileSystem = CopyRecordText(fileSystem);
        record->m_pszDevicePath = CopyRecordText(device);
    } catch (...) {
        FreeVolumeRecord(record);
        throw;
    }
    return record;
}

const char* FatName(int code) {
    switch (code) {
    case fscode::kFat12:
        return "FAT12";
    case fscode::kFat16:
        return "FAT16";
    default:
        return "FAT32";
    }
}

} // namespace

void FreeVolumeRecord(_driveInfo* record) {
    if (!record) return;
    std::free(record->m_pszMountPath);
    std::free(record->m_pszFileSystem);
    std::free(record->m_pszDevicePath);
    std::free(record);
}

_driveInfo* CCoreDllApp::GetFileDetail(const platform::MountEntry& entry, bool removable) {
    const std::string device = platform::DeviceNodeOf(entry);
    const FileSystemDetection d = DetectVolume(TypeCodeOf(entry.type), device);
    if (d.code == fscode::kMsdosUnread && d.lastError != 0) {
        std::fprintf(stderr, "Volume list: %s left out: cannot read %s: %s\n", entry.mountPoint.c_str(),
                     device.c_str(), std::strerror(int(d.lastError)));
        return nullptr;
    }
    const VolumeSpace space = SpaceOf(entry.mountPoint);
    _driveInfo* record = nullptr;
    if (d.code == fscode::kFat12 || d.code == fscode::kFat16 || d.code == fscode::kFat32) {
        const uint8_t* bpb = d.bootSector->bpb.data();
        record = NewRecord(entry.mountPoint, FatName(d.code), device);
        record->m_byMediaDescriptor = bpb[21];
        record->m_dwBootSignature = bpb[66];
        record->m_dwBytesPerSector = fat::Le16(bpb + 11);
        record->m_dwSectorsPerCluster = bpb[13];
        ++m_dwFatVolumeCount;
    } else if (d.code == fscode::kHfs) {
        // Without the volume information the design lists no HFS volume.
        if (!space.known) return nullptr;
        uint64_t blocks = 0;
        uint32_t blockSize = 0;
        ParseHeaderForHFS(device.c_str(), &blocks, &blockSize);
        record = NewRecord(entry.mountPoint, "HFS", device);
        record->m_dwBytesPerSector = blockSize;
        record->m_dwSectorsPerCluster = blockSize / 512;
    } else {
        return nullptr;
    }
    record->m_dwFreeBlocks = space.freeBlocks;
    record->m_ullFreeBytes = space.freeBytes;
    record->m_ullTotalBytes = space.totalBytes;
    record->m_dwRemovable = removable ? 1 : 0;
    return record;
}

void CCoreDllApp::BuildVolumeList(int excludeImages) {
    const platform::MountTable table = platform::MountTable::Read();
    for (const platform::MountEntry* entry : table.ListableEntries()) {
        const std::string family = platform::FileSystemFamily(entry->type);
        if (family != "msdos" && family != "hfs") continue;
        const platform::MediaFacts facts =
            platform::ReadMediaFacts(platform::KernelNameOf(platform::DeviceNodeOf(*entry)));
        if (facts.wholeOptical) continue;
        if (facts.removable && facts.diskImage && excludeImages == 1) continue;
        if (_driveInfo* record = GetFileDetail(*entry, facts.removable))
            AppendRecord(VectorDeviceList, record, &FreeVolumeRecord);
    }
}

ListResult* CCoreDllApp::ReadVolume(int excludeImages) {
    return ReadList(m_ListLock, VectorDeviceList, [&] { BuildVolumeList(excludeImages); });
}

ListResult* CCoreDllApp::RefreshVolume(int excludeImages) {
    return RefreshList(m_bRefreshing, m_ListLock, VectorDeviceList, [&] {
        FreeRecords(VectorDeviceList, &FreeVolumeRecord);
        m_dwFatVolumeCount = 0;
        BuildVolumeList(excludeImages);
    });
}

int CCoreDllApp::ListFATDriveCount() {
    std::lock_guard<std::mutex> hold(m_ListLock);
    if (VectorDeviceList.empty()) {
        m_dwFatVolumeCount = 0;
        BuildVolumeList(1);
    }
    return int(m_dwFatVolumeCount);
}
