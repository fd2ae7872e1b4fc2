// CHfsApp: the HFS plug-in object. Its one global instance `theApp` is built when the bundle is loaded and
// destroyed when it is unloaded; every export reaches the engine through it. It adds the answers of the
// exports that are FAT matters (normal and quick scans, previews, undelete, whole disks): each does
// nothing and returns 0.
#pragma once

#include "HfsFileSystem.h"

class CHfsApp : public CHfsFileSystem {
public:
    CHfsApp();
    ~CHfsApp();

    using CHfsFileSystem::Initialize;
    // The image start of the interface opens nothing: it fails as a device start without a path does.
    int Initialize(CStringA imagePath, FileFoundCallback callback);

    int ScanDrive() { return 0; }
    int QuickScan(char* /*devicePath*/, QuickScanCallback /*callback*/) { return 0; }
    int PhysicalSectorScan(int /*diskNumber*/, int /*bytesPerSector*/, uint32_t /*sectorCount*/,
                           CStringA /*label*/, uint32_t /*startSector*/, AdvScanCallback /*callback*/) {
        return 0;
    }
    int RecoverForPreview(_ULARGE_INTEGER /*firstCluster*/, CStringA /*outputPath*/, uint32_t /*unused1*/,
                          char* /*devicePath*/, CStringA /*unused2*/, uint32_t /*size*/) {
        return 0;
    }
    int RecoverFile(CStringA /*shortName*/, CStringA /*longName*/, unsigned char /*singleCluster*/,
                    uint32_t /*unused1*/, short /*unused2*/, CStringA /*unused3*/, CStringA /*unused4*/,
                    _ULARGE_INTEGER /*entrySector*/, uint32_t /*entryOffset*/, uint32_t /*sectorCount*/,
                    _ULARGE_INTEGER /*firstCluster*/, const char* /*wideLongName*/) {
        return 0;
    }
    int RawFilePreview(_ULARGE_INTEGER /*start*/, const char* /*tempPath*/, uint32_t /*unused1*/,
                       unsigned short /*clusterFlag*/, char* /*devicePath*/, const char* /*unused2*/,
                       uint32_t /*length*/, int /*drive*/, ThumbCallback /*callback*/) {
        return 0;
    }
};

extern CHfsApp theApp;
