// A fake file-system plug-in: every export of the plug-in interface logs its call with its arguments and
// returns 0, without touching any device. The starts and scans answer what the script gives them, and the
// scans send the script's messages (FakeScript.h). Built in variants: the full interface, one without
// QuickScan (QUENLO_FAKE_NO_QUICKSCAN), one without GetNumRootDirEntries (QUENLO_FAKE_NO_ROOT_ENTRIES), one
// without SectorScan (QUENLO_FAKE_NO_SECTORSCAN), one without PhysicalSectorScan
// (QUENLO_FAKE_NO_PHYSICALSECTORSCAN), one without RecoverFromKnownCluster (QUENLO_FAKE_NO_KNOWN_CLUSTER) and
// one without any export (QUENLO_FAKE_NO_EXPORTS). Tests place copies of it under the bundle names the core
// loads. The starts, recoveries, undelete, chain and preview answer what a "return" line gives them; the
// preview calls the thumbnail callback it was handed once, with an empty result.
#include "FakeLog.h"
#include "FakeScript.h"
#include "PluginApi.h"

#include <cinttypes>
#include <string>

namespace {

// Logs how a host drives the plug-in and lets a script decide what the host gets back. An export
// writes its log line first; the four scans that take script messages then deliver them, and last
// comes the return value, 0 or the number scripted under the export's name. The callback and
// device path kept by InitialisePlugInD are the state one export leaves for another: ScanDrive
// reads them, so that start must come before a ScanDrive that is to deliver messages. One counter
// numbers the calls of the whole module: a start, a scan and a close log #1, #2 and #3.
fakelog::LoadMarker g_marker;

// What the last device start kept, as a plug-in keeps it for its normal scan.
[[maybe_unused]] FileFoundCallback g_fileFound = nullptr;
// A copy, so that the kept path does not depend on how long the caller's buffer lives.
[[maybe_unused]] std::string g_devicePath;
// Tells a null path from an empty one, since both leave g_devicePath empty.
[[maybe_unused]] bool g_haveDevicePath = false;

// The pointer is into g_devicePath, so it holds only until the next InitialisePlugInD assigns a
// new path.
[[maybe_unused]] const char* KeptDevicePath() {
    return g_haveDevicePath ? g_devicePath.c_str() : nullptr;
}

// The pointer belongs to s; the exports use it only inside their log call, while the parameter is
// still alive.
[[maybe_unused]] const char* Text(const CStringA& s) {
    return s.GetString();
}

// Passing null to a %s conversion is undefined, so a null path is logged as the word "(null)".
[[maybe_unused]] const char* Text(const char* s) {
    return s ? s : "(null)";
}

} // namespace

#ifndef QUENLO_FAKE_NO_EXPORTS
extern "C" {

// Callback and path are kept whatever the script answers: after a start scripted to return 7,
// ScanDrive would still send its messages.
int InitialisePlugInD(char* devicePath, FileFoundCallback callback) {
    fakelog::Line("InitialisePlugInD %s #%d", Text(devicePath), fakelog::NextCall());
    g_fileFound = callback;
    g_haveDevicePath = devicePath != nullptr;
    // A std::string cannot be assigned from a null pointer, hence the empty text; g_haveDevicePath
    // keeps the difference.
    g_devicePath = devicePath ? devicePath : "";
    return fakescript::Answer("InitialisePlugInD");
}

// The callback is not kept, so a later ScanDrive still uses the one from InitialisePlugInD, or
// sends nothing if there was none.
int InitialisePlugInI(CStringA imagePath, FileFoundCallback) {
    fakelog::Line("InitialisePlugInI %s #%d", Text(imagePath), fakelog::NextCall());
    return fakescript::Answer("InitialisePlugInI");
}

// Returns a fixed 0 without asking the script, so a "return" line for this name has no effect.
int InitialisePlugInP(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback) {
    fakelog::Line("InitialisePlugInP %d %" PRIu64 " #%d", drive, startSector.QuadPart, fakelog::NextCall());
    return 0;
}

// As with the image start, the callback is dropped and only the result can be scripted.
int InitialisePlugInPhy(char* devicePath, int usePath, int drive, FileFoundCallback) {
    fakelog::Line("InitialisePlugInPhy %s %d %d #%d", Text(devicePath), usePath, drive, fakelog::NextCall());
    return fakescript::Answer("InitialisePlugInPhy");
}

int InitRawPreview(char* devicePath, int flag, FileFoundCallback) {
    fakelog::Line("InitRawPreview %s %d #%d", Text(devicePath), flag, fakelog::NextCall());
    return 0;
}

// Leaves the kept callback and path in place; only another InitialisePlugInD replaces them.
int DeInitializePlugIn() {
    fakelog::Line("DeInitializePlugIn #%d", fakelog::NextCall());
    return 0;
}

// The messages are delivered on the caller's thread before the function returns, so the host has
// received them all by the time it sees the result. Without a kept callback the scan sends nothing
// but still answers.
int ScanDrive() {
    fakelog::Line("ScanDrive #%d", fakelog::NextCall());
    fakescript::SendFileLines(g_fileFound, KeptDevicePath());
    return fakescript::Answer("ScanDrive");
}

int ScanDisk() {
    fakelog::Line("ScanDisk #%d", fakelog::NextCall());
    return 0;
}

#ifndef QUENLO_FAKE_NO_QUICKSCAN
// Uses its own callback and path, not the kept ones, so it needs no start before it.
int QuickScan(char* devicePath, QuickScanCallback callback) {
    fakelog::Line("QuickScan %s #%d", Text(devicePath), fakelog::NextCall());
    fakescript::SendQuickLines(callback, devicePath);
    return fakescript::Answer("QuickScan");
}
#endif

#ifndef QUENLO_FAKE_NO_SECTORSCAN
// No device path is passed on, because the carved records built for this callback carry none.
int SectorScan(char* devicePath, AdvScanCallback callback) {
    fakelog::Line("SectorScan %s #%d", Text(devicePath), fakelog::NextCall());
    fakescript::SendAdvLines(callback);
    return fakescript::Answer("SectorScan");
}
#endif

#ifndef QUENLO_FAKE_NO_PHYSICALSECTORSCAN
// Sends the same "adv" lines as SectorScan, so a script cannot give the two scans different
// messages; their answers stay separate because they are looked up by export name.
int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount, CStringA label,
                       uint32_t startSector, AdvScanCallback callback) {
    fakelog::Line("PhysicalSectorScan %d %d %u %s %u #%d", diskNumber, bytesPerSector, sectorCount,
                  Text(label), startSector, fakelog::NextCall());
    fakescript::SendAdvLines(callback);
    return fakescript::Answer("PhysicalSectorScan");
}
#endif

#ifndef QUENLO_FAKE_NO_ROOT_ENTRIES
int GetNumRootDirEntries() {
    fakelog::Line("GetNumRootDirEntries #%d", fakelog::NextCall());
    return fakescript::Answer("GetNumRootDirEntries");
}
#endif

int CallPauseScan(int state) {
    fakelog::Line("CallPauseScan %d #%d", state, fakelog::NextCall());
    return 0;
}

int PauseQuickScan(int state) {
    fakelog::Line("PauseQuickScan %d #%d", state, fakelog::NextCall());
    return 0;
}

// Nothing is written to outputPath, even when the answer is 0; a test that needs the file has to
// create it itself.
int RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t sectorCount,
                      char* devicePath, CStringA destination, uint32_t size) {
    fakelog::Line("RecoverForPreview %" PRIu64 " %s %u %s %s %u #%d", firstCluster.QuadPart, Text(outputPath),
                  sectorCount, Text(devicePath), Text(destination), size, fakelog::NextCall());
    return fakescript::Answer("RecoverForPreview");
}

#ifndef QUENLO_FAKE_NO_KNOWN_CLUSTER
int RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER first, uint32_t second,
                            _ULARGE_INTEGER startSector, uint32_t third, uint32_t size) {
    fakelog::Line("RecoverFromKnownCluster %s %" PRIu64 " %u %" PRIu64 " %u %u #%d", Text(outputPath),
                  first.QuadPart, second, startSector.QuadPart, third, size, fakelog::NextCall());
    return fakescript::Answer("RecoverFromKnownCluster");
}
#endif

// The record pointer is neither read nor logged, so null is accepted here.
int RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct*) {
    fakelog::Line("RecoverFilePhysical %s #%d", Text(outputPath), fakelog::NextCall());
    return fakescript::Answer("RecoverFilePhysical");
}

int PhysicalDriveRecover(char* devicePath, int flag, int drive, int bytesPerSector, CStringA outputPath,
                         _ULARGE_INTEGER first, uint32_t second, _ULARGE_INTEGER startSector, uint32_t third,
                         uint32_t size) {
    fakelog::Line("PhysicalDriveRecover %s %d %d %d %s %" PRIu64 " %u %" PRIu64 " %u %u #%d",
                  Text(devicePath), flag, drive, bytesPerSector, Text(outputPath), first.QuadPart, second,
                  startSector.QuadPart, third, size, fakelog::NextCall());
    return fakescript::Answer("PhysicalDriveRecover");
}

// The unnamed parameters do not appear in the log, so a test cannot check them there.
// singleCluster is printed as a number, not as a character.
int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t, short, CStringA,
                CStringA, _ULARGE_INTEGER entrySector, uint32_t entryOffset, uint32_t sectorCount,
                _ULARGE_INTEGER firstCluster, const char*) {
    fakelog::Line("RecoverFile %s %s %u %" PRIu64 " %u %u %" PRIu64 " #%d", Text(shortName), Text(longName),
                  singleCluster, entrySector.QuadPart, entryOffset, sectorCount, firstCluster.QuadPart,
                  fakelog::NextCall());
    return fakescript::Answer("RecoverFile");
}

// The log line is written before the callback runs, so anything the callback logs itself comes
// after it.
int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t, unsigned short clusterFlag,
                   char* devicePath, const char*, uint32_t length, int drive, ThumbCallback thumb) {
    fakelog::Line("RawFilePreview %" PRIu64 " %s %u %s %u %d %s #%d", start.QuadPart, Text(tempPath),
                  clusterFlag, Text(devicePath), length, drive, thumb ? "thumb" : "no-thumb",
                  fakelog::NextCall());
    if (thumb) {
        // Lives on the stack: the receiver may use the pointer only during the call and must copy
        // what it wants to keep.
        ThumbInformation result;
        thumb(&result);
    }
    return fakescript::Answer("RawFilePreview");
}

// The three reference parameters are never written, so the caller finds its own starting values
// there even after an answer of 0.
int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER&, uint32_t&, CStringA&) {
    fakelog::Line("GetClusterChain %s %s #%d", Text(devicePath), Text(filePath), fakelog::NextCall());
    return fakescript::Answer("GetClusterChain");
}

// Leaves its output references untouched and returns a fixed 0 that the script cannot change.
int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA, uint32_t size, short flag, short&, CStringA&,
                    uint32_t&) {
    fakelog::Line("CheckCrossLinks %" PRIu64 " %u %d #%d", firstCluster.QuadPart, size, flag,
                  fakelog::NextCall());
    return 0;
}

int CheckFileInFAT(_ULARGE_INTEGER cluster, CStringA path, uint32_t size, CStringA&) {
    fakelog::Line("CheckFileInFAT %" PRIu64 " %s %u #%d", cluster.QuadPart, Text(path), size,
                  fakelog::NextCall());
    return 0;
}

} // extern "C"
#endif
