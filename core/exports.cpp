// The core's exported functions: thin forwarders to theApp. Each catches everything, so no exception leaves
// the bundle.
#include "CoreApi.h"
#include "CoreGlobals.h"
#include "ExportGuard.h"
#include "PluginMessages.h"

extern "C" {

int Initialise(int mode, CStringA text) {
    return Guarded(rc::kStopped, [&] { return theApp.Initialise(mode, text); });
}

int GetFileStruct() {
    return Guarded(rc::kPluginMissing, [] { return theApp.GetFileStruct(); });
}

int QL_CancelEvent() {
    return Guarded(rc::kOk, [] { return theApp.CancelEvent(); });
}

int QL_CallFormatDrive(uint32_t first, uint32_t second) {
    return Guarded(rc::kOk, [&] { return theApp.CallFormatDrive(first, second); });
}

} // extern "C"
