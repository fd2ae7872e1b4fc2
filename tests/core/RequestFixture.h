// Fixture pieces of the tests of the saves, pauses, unbound requests, the volume list and the wipe: those
// exports of the built Lintavel bound by name through the CoreTypes.h types, a gate that holds a thread,
// and a FIFO that holds the fake Sectrel's detection until the test releases it.
#pragma once

#include "CoreFixture.h"
#include "TempDir.h"

#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace coretest {

struct CoreRequests {
    explicit CoreRequests(const Lintavel& lib);

    // The application's forms: a found file by cluster, a carved file by start sector (pass-through values
    // 0), a carved file of whole disk N ("/dev/disk"+N, flag 1, N, 512).
    int RecoverFound(uint64_t firstCluster, const std::string& output, uint32_t sectorCount,
                     const std::string& volume, uint32_t size) const;
    int RecoverCarved(const std::string& volume, const std::string& output, uint64_t startSector,
                      uint32_t size) const;
    int RecoverFromDisk(uint64_t disk, const std::string& output, uint64_t startSector, uint32_t size) const;
    int Pause(const std::string& volume, int flag) const;
    int Wipe(const std::string& mountPoint, void* context, UserInterfaceCallback callback) const;

    coreapi::QL_RecoverDeletedFilesFn recoverDeletedFiles = nullptr;
    coreapi::RecoverForPreviewFn recoverForPreview = nullptr;
    coreapi::QL_RecoverFileFromSectorFn recoverFileFromSector = nullptr;
    coreapi::RecoverFromKnownClusterFn recoverFromKnownCluster = nullptr;
    coreapi::QL_RecoverDeletedPhysicalFilesFn recoverDeletedPhysicalFiles = nullptr;
    coreapi::RecoverDeletedPhysicalFilesFn recoverDeletedPhysicalFilesExport = nullptr;
    coreapi::RecoverFilePhysicalFn recoverFilePhysical = nullptr;
    coreapi::QL_RecoverFileFromPhysicalFn recoverFileFromPhysical = nullptr;
    coreapi::UndeleteFileFn undeleteFile = nullptr;
    coreapi::QL_RecoverFileInplaceFn recoverFileInplace = nullptr;
    coreapi::GetClusterChainFn getClusterChain = nullptr;
    coreapi::RawFilePreviewFn rawFilePreview = nullptr;
    coreapi::QL_RawFilePreviewFn rawFilePreviewExport = nullptr;
    coreapi::RawPreviewFn rawPreview = nullptr;
    coreapi::QL_RawPreviewFn rawPreviewExport = nullptr;
    coreapi::QL_PauseEventFn pauseEvent = nullptr;
    coreapi::QL_PausePhysicalEventFn pausePhysicalEvent = nullptr;
    coreapi::QL_PauseQuickScanFn pauseQuickScan = nullptr;
    coreapi::OV_ReadVolumeFn readVolume = nullptr;
    coreapi::RefreshVolumeFn refreshVolume = nullptr;
    coreapi::FATDriveCountFn fatDriveCount = nullptr;
    coreapi::QL_WipeDriveFn wipeDrive = nullptr;
    coreapi::ThreadProcWipeFn threadWipe = nullptr;
};

// Holds threads in Wait() until Open().
class Gate {
public:
    void Wait();
    void Open();
    // Blocks until a thread has come to Wait().
    void AwaitArrival();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    bool arrived_ = false;
};

// A FIFO the fake Sectrel's "OpenDriveRaw hold <fifo>" waits on.
class HeldDetection {
public:
    HeldDetection();
    // The script line that holds the first open after a load.
    std::string ScriptLine() const;
    // Blocks until the detection waits on the FIFO.
    void AwaitHeld();
    // Lets the held detection go on (after waiting for it, when AwaitHeld was not called).
    void Release();

private:
    testsupport::TempDir dir_;
    std::string fifo_;
    std::unique_ptr<std::ofstream> writer_;
};

} // namespace coretest
