// Fixture pieces of the scan-request tests: the scan exports of the built Lintavel bound by name, the fake
// plug-in's script, and volumes mounted in a test sysroot from images the byte writer makes (or any image).
#pragma once

#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FakeSystemRoot.h"
#include "FatType.h"
#include "TempDir.h"

#include <string>
#include <vector>

namespace coretest {

// Mount paths of the test volumes: a FAT32 card, a FAT16 and a FAT12 volume, an HFS+ volume, and a path
// where nothing is mounted (a request there unloads the held plug-in and loads none).
inline const std::string kCard = "/media/tester/CARD";
inline const std::string kFat16 = "/media/tester/SMALL";
inline const std::string kFat12 = "/media/tester/FLOPPY";
inline const std::string kMac = "/media/tester/MAC";
inline const std::string kNowhere = "/media/tester/NOWHERE";
// Volumes no request serves: an NTFS one, a FAT entry whose node is missing, an ext4 one.
inline const std::string kWindows = "/media/tester/WINDOWS";
inline const std::string kGone = "/media/tester/GONE";
inline const std::string kLinux = "/media/tester/LINUX";

// The context word the tests' requests give.
inline void* const kContext = reinterpret_cast<void*>(0x5151);

// The script of the fake plug-in (QUENLO_FAKE_PLUGIN_SCRIPT) while the object lives; empty at first.
class PluginScript {
public:
    PluginScript();
    void Write(const std::vector<std::string>& lines) const;

private:
    testsupport::TempDir dir_;
    std::string path_;
    ScopedEnv env_;
};

// The scan requests and release exports of the built Lintavel.
struct CoreScans {
    CoreScans();

    int Normal(const std::string& volume, void* context,
               UserInterfaceCallback callback = AppRecorder::Callback()) const;
    int Quick(const std::string& volume, void* context,
              UserInterfaceCallback callback = AppRecorder::Callback()) const;
    int Sector(const std::string& volume, void* context,
               UserInterfaceCallback callback = AppRecorder::Callback()) const;
    int Physical(int disk, uint32_t sectorCount, void* context,
                 UserInterfaceCallback callback = AppRecorder::Callback()) const;

    Lintavel lib;
    coreapi::ScanDriveFn scanDrive = nullptr;
    coreapi::QuickScanFn quickScan = nullptr;
    coreapi::SectorScanFn sectorScan = nullptr;
    coreapi::PhysicalSectorScanFn physicalSectorScan = nullptr;
    coreapi::QL_FreeMemoryFn freeMemory = nullptr;
    coreapi::QL_FreeQuickMemoryFn freeQuickMemory = nullptr;
    coreapi::ThreadProcQuickScanFn threadQuickScan = nullptr;
    coreapi::ThreadProcScanDriveFn threadScanDrive = nullptr;
    coreapi::ThreadProcSectorScanFn threadSectorScan = nullptr;
};

// Volumes of a test sysroot: each an image placed as /dev/<node> and mounted at a path.
class Volumes {
public:
    // A small FAT volume of the byte writer's sane layout; returns its image path.
    std::string MountFat(testsupport::FatType type, const std::string& node, const std::string& mountPoint);
    // Any image as /dev/<node>, mounted with the given type.
    void MountImage(const std::string& image, const std::string& node, const std::string& mountPoint,
                    const std::string& fsType = "vfat");
    // A mount of another type over an empty node (hfsplus, ntfs3, ext4 ...).
    void MountOther(const std::string& node, const std::string& mountPoint, const std::string& fsType);

    testsupport::FakeSystemRoot root;
    testsupport::TempDir images{"quenlo-images-"};
};

} // namespace coretest
