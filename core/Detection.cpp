// File-system detection: mount path to type name, device node and, for an "msdos" volume, the FAT type
// from sector 0 read through the Sectrel bundle.
//
// Implementation notes:
// - The mount table stands in for statfs and the volume walk (platform/MountTable): a path's type comes
//   from the entry that holds it, the device only from the entry mounted exactly there.
// - Detections may overlap (a volume list while a scan detects). Sectrel is loaded by the first of them and
//   unloaded by the last one out; its slots are copied under the lock and used after it.
#include "CoreDllApp.h"

#include "HfsHeader.h"

#include "DeviceOpen.h"
#include "MountTable.h"
#include "SleepHook.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kSectrelPath[] = "/Contents/PlugIns/Sectrel.bundle";

// The result the open of a busy device gives, and how often and how long detection waits for it.
constexpr int kDeviceBusy = 32;
constexpr int kBusyRetries = 3;
constexpr unsigned kBusyWaitSeconds = 50;

// Last error of a detection whose Sectrel or Sectrel function is missing.
constexpr uint32_t kSectrelMissing = 1;

} // namespace

int CCoreDllApp::TypeCodeOf(const std::optional<std::string>& type) {
    if (!type) return fscode::kQueryFailed;
    const std::string family = platform::FileSystemFamily(*type);
    if (family == "msdos") return fscode::kMsdosUnread;
    if (family == "hfs") return fscode::kHfs;
    // Any other type is one no plug-in serves; 0 would make a scan wait and detect again.
    if (family == "ntfs" || family == "ntfs3") return fscode::kNtfs;
    return fscode::kQueryFailed;
}

int CCoreDllApp::FileSystemType(const char* mountPath) const {
    if (!mountPath) return fscode::kQueryFailed;
    return TypeCodeOf(platform::MountTable::Read().TypeOfPath(mountPath));
}

std::string CCoreDllApp::RetrieveCurrentFileSystem(const char* mountPath) const {
    if (!mountPath) return {};
    return platform::MountTable::Read().DeviceForMountPoint(mountPath);
}

std::string CCoreDllApp::RetrieveCurrentFileSystem(int volumeIndex) const {
    return retrieveCurrentDriveInfo(volumeIndex);
}

std::string CCoreDllApp::retrieveCurrentDriveInfo(int volumeIndex) const {
    const platform::MountTable table = platform::MountTable::Read();
    const platform::MountEntry* entry = table.EntryAt(volumeIndex);
    if (!entry || platform::IsNetworkEntry(*entry)) return {};
    return platform::DeviceNodeOf(*entry);
}

bool CCoreDllApp::AcquireSectrel(SectrelSlots& slots) {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    if (m_nSectrelUses == 0) {
        m_SectrelBundle = LoadBundle(kSectrelPath);
        if (!m_SectrelBundle) return false;
        platform::BundleRef handle = m_SectrelBundle->handle;
        m_Sectrel.SetSectorSize =
            reinterpret_cast<SetSectorSizeFn>(platform::BundleFunction(handle, "SetSectorSize"));
        m_Sectrel.ReadSector = reinterpret_cast<ReadSectorFn>(platform::BundleFunction(handle, "ReadSector"));
        m_Sectrel.CloseDriveRaw =
            reinterpret_cast<CloseDriveRawFn>(platform::BundleFunction(handle, "CloseDriveRaw"));
        m_Sectrel.OpenDriveRaw =
            reinterpret_cast<OpenDriveRawFn>(platform::BundleFunction(handle, "OpenDriveRaw"));
    }
    ++m_nSectrelUses;
    slots = m_Sectrel;
    return true;
}

void CCoreDllApp::ReleaseSectrel() {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    if (m_nSectrelUses == 0 || --m_nSectrelUses > 0) return;
    if (m_SectrelBundle && m_SectrelBundle->handle) platform::UnloadBundle(m_SectrelBundle->handle);
    m_SectrelBundle.reset();
    m_Sectrel = SectrelSlots{};
}

FileSystemDetection CCoreDllApp::DetectFileSystem(const char* mountPath) {
    if (!mountPath) return DetectVolume(fscode::kQueryFailed, {});
    const platform::MountTable table = platform::MountTable::Read();
    return DetectVolume(TypeCodeOf(table.TypeOfPath(mountPath)), table.DeviceForMountPoint(mountPath));
}

FileSystemDetection CCoreDllApp::DetectVolume(int typeCode, const std::string& devicePath) {
    FileSystemDetection d;
    SectrelSlots sectrel;
    if (!AcquireSectrel(sectrel)) {
        d.lastError = kSectrelMissing;
        return d;
    }
    d.code = typeCode;
    if (!sectrel.OpenDriveRaw || !sectrel.CloseDriveRaw || !sectrel.ReadSector) {
        d.lastError = kSectrelMissing;
    } else if (d.code == fscode::kMsdosUnread) {
        // Sectors are read in Sectrel's own sector size, 512 from its load; nothing here changes it.
        d.devicePath = devicePath;
        int handle = -1;
        int opened = sectrel.OpenDriveRaw(d.devicePath.c_str(), &handle);
        for (int retry = 0; opened == kDeviceBusy && retry < kBusyRetries; ++retry) {
            platform::SleepSeconds(kBusyWaitSeconds);
            opened = sectrel.OpenDriveRaw(d.devicePath.c_str(), &handle);
        }
        if (opened != 0) {
            d.lastError = static_cast<uint32_t>(opened);
        } else {
            std::array<uint8_t, 512> sector{};
            if (sectrel.ReadSector(handle, MakeULarge(0), sector.data()) == 0) {
                d.bootSector = ReadBootSectorInfo(sector);
                d.code = d.bootSector->code;
            }
            sectrel.CloseDriveRaw(handle);
        }
    }
    ReleaseSectrel();
    return d;
}

int CCoreDllApp::GetFileSystem(const char* mountPath, CStringA) {
    const FileSystemDetection d = DetectFileSystem(mountPath);
    SetOPLastError(d.lastError);
    if (d.bootSector) KeepBootSector(*d.bootSector);
    return d.code;
}

int CCoreDllApp::GetFileSystem(int, _ULARGE_INTEGER, int& type) {
    type = fscode::kNothing;
    SetOPLastError(kSectrelMissing);
    return 1;
}

int CCoreDllApp::ParseBootSector(const unsigned char* sector) {
    const BootSectorInfo info = ReadBootSectorInfo(std::span<const uint8_t, 512>(sector, 512));
    KeepBootSector(info);
    return info.code;
}

int CCoreDllApp::ParseBootSectorNTFS(const unsigned char* sector, ntfs_boot_sec_t& bootSector,
                                     _ULARGE_INTEGER& totalSectors, unsigned short& sectorsPerCluster) const {
    return ::ParseBootSectorNTFS(sector, bootSector, totalSectors, sectorsPerCluster);
}

bool CCoreDllApp::ParseHeaderForHFS(const char* devicePath, uint64_t* totalBlocks,
                                    uint32_t* blockSize) const {
    *totalBlocks = 0;
    *blockSize = 0;
    int fd = -1;
    if (platform::OpenDeviceNode(devicePath, O_RDONLY, &fd) != 0) return false;
    const hfs::VolumeSize size = hfs::ReadVolumeSize(fd);
    ::close(fd);
    *totalBlocks = size.totalBlocks;
    *blockSize = size.blockSize;
    return size.blockSize != 0;
}
