// The Fat32 bundle's exported functions: thin forwarders to theApp. Each catches everything, so no
// exception leaves the bundle; a failure there counts as a failed read (3), as memory exhaustion in the
// middle of a scan does.
#include "Fat32App.h"
#include "PluginApi.h"
#include "PluginMessages.h"

#include <thread>

namespace {

template <typename Call> int Guarded(int onFailure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return onFailure;
    }
}

} // namespace

extern "C" {

int InitialisePlugInD(char* devicePath, FileFoundCallback callback) {
    return Guarded(rc::kReadFailed, [&] { return theApp.CFATFileSystem::Initialize(devicePath, callback); });
}

int InitialisePlugInI(CStringA imagePath, FileFoundCallback callback) {
    return Guarded(rc::kReadFailed, [&] {
        CStringA local(imagePath);
        return theApp.Initialize(local, callback);
    });
}

int DeInitializePlugIn() {
    return Guarded(rc::kReadFailed, [] { return theApp.DeInitialize(); });
}

int ScanDrive() {
    return Guarded(rc::kReadFailed, [] { return theApp.ScanDrive(); });
}

int ScanDisk() {
    return ScanDrive();
}

int GetNumRootDirEntries() {
    return Guarded(0, [] { return theApp.GetNumRootDirEntries(); });
}

int CallPauseScan(int state) {
    return Guarded(0, [&] {
        std::this_thread::yield(); // the design's sleep of 0 seconds
        theApp.SetPauseContinueStop(state);
        return 0;
    });
}

} // extern "C"
