// Fixture pieces of the request tests.
#include "RequestFixture.h"

#include <stdexcept>
#include <sys/stat.h>

namespace coretest {

namespace {

// Binds exports of the built Lintavel by name, wraps some of them in calls that take plain
// strings, and supplies a gate and a FIFO that hold a thread or a detection until the test lets it
// go. The function type is deduced from the slot, so a name has to be paired with the slot of its
// own signature; the compiler cannot check that. A name that binds to null throws here, so the
// methods of a constructed CoreRequests call through their slots without a check.
template <class Fn> void BindTo(const Lintavel& lib, Fn& slot, const char* name) {
    slot = lib.Bind<Fn>(name);
    if (!slot) throw std::runtime_error(std::string("Lintavel lacks ") + name);
}

} // namespace

CoreRequests::CoreRequests(const Lintavel& lib) {
    BindTo(lib, recoverDeletedFiles, "QL_RecoverDeletedFiles");
    BindTo(lib, recoverForPreview, "RecoverForPreview");
    BindTo(lib, recoverFileFromSector, "QL_RecoverFileFromSector");
    BindTo(lib, recoverFromKnownCluster, "RecoverFromKnownCluster");
    BindTo(lib, recoverDeletedPhysicalFiles, "QL_RecoverDeletedPhysicalFiles");
    BindTo(lib, recoverDeletedPhysicalFilesExport, "RecoverDeletedPhysicalFiles");
    BindTo(lib, recoverFilePhysical, "RecoverFilePhysical");
    BindTo(lib, recoverFileFromPhysical, "QL_RecoverFileFromPhysical");
    BindTo(lib, undeleteFile, "UndeleteFile");
    BindTo(lib, recoverFileInplace, "QL_RecoverFileInplace");
    BindTo(lib, getClusterChain, "GetClusterChain");
    BindTo(lib, rawFilePreview, "RawFilePreview");
    BindTo(lib, rawFilePreviewExport, "QL_RawFilePreview");
    BindTo(lib, rawPreview, "RawPreview");
    BindTo(lib, rawPreviewExport, "QL_RawPreview");
    BindTo(lib, pauseEvent, "QL_PauseEvent");
    BindTo(lib, pausePhysicalEvent, "QL_PausePhysicalEvent");
    BindTo(lib, pauseQuickScan, "QL_PauseQuickScan");
    BindTo(lib, readVolume, "OV_ReadVolume");
    BindTo(lib, refreshVolume, "RefreshVolume");
    BindTo(lib, fatDriveCount, "FATDriveCount");
    BindTo(lib, wipeDrive, "QL_WipeDrive");
    BindTo(lib, threadWipe, "ThreadProcWipe");
}

// The cluster travels as two 32-bit halves, low one first: 0x100000002 goes out as 2 and 1.
int CoreRequests::RecoverFound(uint64_t firstCluster, const std::string& output, uint32_t sectorCount,
                               const std::string& volume, uint32_t size) const {
    std::string path = volume;
    return recoverDeletedFiles(uint32_t(firstCluster), uint32_t(firstCluster >> 32), CStringA(output.c_str()),
                               sectorCount, 3, path.data(), nullptr, size);
}

int CoreRequests::RecoverCarved(const std::string& volume, const std::string& output, uint64_t startSector,
                                uint32_t size) const {
    std::string path = volume;
    return recoverFileFromSector(path.data(), CStringA(output.c_str()), 0, 0, startSector, 0, size);
}

// The disk number goes out twice, so both forms must agree: disk 3 is "/dev/disk3" and the int 3.
int CoreRequests::RecoverFromDisk(uint64_t disk, const std::string& output, uint64_t startSector,
                                  uint32_t size) const {
    std::string path = "/dev/disk" + std::to_string(disk);
    return recoverDeletedPhysicalFiles(path.data(), 1, int(disk), 512, CStringA(output.c_str()), 0, 0,
                                       startSector, 0, size);
}

int CoreRequests::Pause(const std::string& volume, int flag) const {
    std::string path = volume;
    return pauseEvent(path.data(), flag);
}

int CoreRequests::Wipe(const std::string& mountPoint, void* context, UserInterfaceCallback callback) const {
    std::string path = mountPoint;
    return wipeDrive(callback, path.data(), context);
}

// Neither flag is ever reset, so a gate serves one hold: after Open() a later Wait() passes
// straight through.
void Gate::Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    arrived_ = true;
    changed_.notify_all();
    // Sleeping gives the lock back, which lets Open() and AwaitArrival() in. The predicate covers
    // an Open() that came first as well as spurious wake-ups.
    changed_.wait(hold, [this] { return open_; });
}

// One condition variable serves both kinds of waiter, so everyone is woken; notify_one could pick
// a thread whose predicate is still false.
void Gate::Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
}

// Wait() holds the lock from setting arrived_ until it sleeps, so once this returns the arrived
// thread is already waiting or has been let through.
void Gate::AwaitArrival() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return arrived_; });
}

// The path is built from dir_, which must therefore stay declared before fifo_.
HeldDetection::HeldDetection() : dir_("quenlo-hold-"), fifo_(dir_.Join("hold.fifo")) {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + fifo_);
}

std::string HeldDetection::ScriptLine() const {
    return "OpenDriveRaw hold " + fifo_;
}

// A second call returns at once while the writer is open. After Release() the writer is gone, and
// a call would block until another reader comes.
void HeldDetection::AwaitHeld() {
    // Opening the FIFO for writing waits until the held open has opened it for reading.
    if (!writer_) writer_ = std::make_unique<std::ofstream>(fifo_);
}

void HeldDetection::Release() {
    AwaitHeld();
    *writer_ << "go\n";
    // Closing flushes the buffered line into the FIFO and then gives the reader its end of file.
    writer_.reset();
}

} // namespace coretest
