// CHfsApp: the HFS plug-in object. The bundle's one global instance `theApp` is built when the bundle is
// loaded and destroyed when it is unloaded; every export reaches the engine through it. It adds the answers
// of the exports that are FAT matters (normal and quick scans, previews, undelete, whole disks): each does
// nothing and returns 0, or 101 while a scan runs where the operation is a scan or works on the engine's
// one source (the thread contract of every plug-in, PluginTypes.h).
#pragma once

#include "HfsFileSystem.h"
#include "PluginMessages.h"

class CHfsApp : public CHfsFileSystem {
public:
    CHfsApp();
    ~CHfsApp();

    using CHfsFileSystem::Initialize;
    // The image start of the interface opens nothing: it fails as a device start without a path does.
    int Initialize(CStringA imagePath, FileFoundCallback callback);

    int ScanDrive() { return InertAnswer(); }
    int QuickScan(char* /*devicePath*/, QuickScanCallback /*callback*/) { return InertAnswer(); }
    int PhysicalSectorScan(int /*diskNumber*/, int /*bytesPerSector*/, uint32_t /*sectorCount*/,
                           CStringA /*label*/, uint32_t /*startSector*/, AdvScanCallback /*callback*/) {
        return InertAnswer();
    }
    int RecoverFile(CStringA /*shortName*/, CStringA /*longName*/, unsigned char /*singleCluster*/,
                    uint32_t /*unused1*/, short /*unused2*/, CStringA /*unused3*/, CStringA /*unused4*/,
                    _ULARGE_INTEGER /*entrySector*/, uint32_t /*entryOffset*/, uint32_t /*sectorCount*/,
                    _ULARGE_INTEGER /*firstCluster*/, const char* /*wideLongName*/) {
        return InertAnswer();
    }
    // Previews work on a volume of their own: they may run beside a scan, and do nothing here.
    int RecoverForPreview(_ULARGE_INTEGER /*firstCluster*/, CStringA /*outputPath*/, uint32_t /*unused1*/,
                          char* /*devicePath*/, CStringA /*unused2*/, uint32_t /*size*/) {
        return 0;
    }
    int RawFilePreview(_ULARGE_INTEGER /*start*/, const char* /*tempPath*/, uint32_t /*unused1*/,
                       unsigned short /*clusterFlag*/, char* /*devicePath*/, const char* /*unused2*/,
                       uint32_t /*length*/, int /*drive*/, ThumbCallback /*callback*/) {
        return 0;
    }

private:
    // A scan or an operation on the engine's one source that does nothing here: 0, 101 while a scan runs.
    int InertAnswer() const { return ScanRunning() ? rc::kCannotSave : 0; }
};

extern CHfsApp theApp;
