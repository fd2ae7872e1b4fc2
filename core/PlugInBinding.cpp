// Loading one file-system plug-in at a time and binding its functions by name.
//
// Implementation notes:
// - The plug-in slots are those of the one {name, slot} table (PluginTypes.h); a binding step looks each of
//   its names up in the held bundle and stores the result, null included, through the table's row.
// - A loader that finds the same bundle held keeps it; one that finds another bundle held unloads it
//   first, and every unload clears every slot, so no slot ever points into an unloaded bundle.
#include "CoreDllApp.h"

#include "PluginMessages.h"

#include "AppFolder.h"

#include <cstdio>
#include <string>

namespace {

// The bundle of each file-system code, relative to the application folder.
struct BundlePathRow {
    int code;
    const char* path;
};

constexpr BundlePathRow kBundlePaths[] = {
    {fscode::kFat12, "/Contents/PlugIns/FAT12.bundle"},
    {fscode::kFat16, "/Contents/PlugIns/FAT16.bundle"},
    {fscode::kFat32, "/Contents/PlugIns/Fat32.bundle"},
    {fscode::kHfs, "/Contents/PlugIns/HFS.bundle"},
};

const char* BundlePathOf(int code) {
    for (const BundlePathRow& row : kBundlePaths)
        if (row.code == code) return row.path;
    return nullptr;
}

std::string BundleFolder(const char* relativePath) {
    const std::string app = platform::ApplicationFolder();
    return app.empty() ? std::string() : app + relativePath;
}

// Names of the binding for scans, recoveries and pauses, in the order they are looked up.
constexpr const char* kLibraryNames[] = {
    "InitialisePlugInD", "InitialisePlugInDU",      "InitialisePlugInI", "DeInitializePlugIn",
    "ScanDrive",         "CheckFileInFAT",          "CheckCrossLinks",   "RecoverFile",
    "SectorScan",        "RecoverFromKnownCluster", "InitialisePlugInP", "ScanDisk",
    "CallPauseScan"};

bool RequiredForNtfs(const PluginFunctions& f) {
    return f.InitialisePlugInD && f.InitialisePlugInDU && f.InitialisePlugInI && f.DeInitializePlugIn &&
           f.ScanDrive;
}

bool RequiredForFat(const PluginFunctions& f) {
    return f.InitialisePlugInD && f.InitialisePlugInI && f.DeInitializePlugIn && f.ScanDrive &&
           f.CheckFileInFAT && f.CheckCrossLinks && f.RecoverFile && f.SectorScan &&
           f.RecoverFromKnownCluster;
}

} // namespace

const char* CCoreDllApp::GetBundleForFileSystem(int) const {
    return BundlePathOf(FileSystemCode());
}

std::optional<CoreBundle> CCoreDllApp::LoadBundle(const char* relativePath) {
    if (!relativePath) return std::nullopt;
    const std::string folder = BundleFolder(relativePath);
    std::optional<CoreBundle> bundle;
    if (!folder.empty() && platform::BundleExists(folder))
        bundle = CoreBundle{folder, platform::LoadBundle(folder)};
    if (!bundle || !bundle->handle) {
        std::printf("\n\nBundle \"%s\" could not be loaded \n\n", relativePath);
        std::fflush(stdout);
    }
    return bundle;
}

bool CCoreDllApp::HoldBundleLocked(const char* relativePath) {
    if (relativePath && m_PlugInBundle && m_PlugInBundle->folder == BundleFolder(relativePath)) return true;
    UnloadPlugInLocked();
    m_PlugInBundle = LoadBundle(relativePath);
    return m_PlugInBundle.has_value();
}

void CCoreDllApp::UnloadPlugInLocked() {
    if (m_PlugInBundle && m_PlugInBundle->handle) platform::UnloadBundle(m_PlugInBundle->handle);
    m_PlugInBundle.reset();
    m_PlugIn = PluginFunctions{};
    m_pfnCallPauseScanPhysical = nullptr;
    m_pfnGetFileStruct = nullptr;
}

void CCoreDllApp::BindLocked(const char* name) {
    const PluginFunctionRow* row = FindPluginFunctionRow(name);
    if (!row) return;
    row->store(m_PlugIn, m_PlugInBundle ? platform::BundleFunction(m_PlugInBundle->handle, name) : nullptr);
}

int CCoreDllApp::LoadPlugInLoadLibrary(int checkType) {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    if (!HoldBundleLocked(GetBundleForFileSystem())) return rc::kPluginMissing;
    for (const char* name : kLibraryNames)
        BindLocked(name);
    switch (checkType) {
    case fscode::kNtfs: {
        const bool complete = RequiredForNtfs(m_PlugIn);
        BindLocked("NTFSGetNumMFTRecords");
        return complete ? rc::kOk : rc::kPluginMissing;
    }
    case fscode::kHfs:
        // The HFS plug-in serves only some requests; each tests the slot it is about to call.
        return rc::kOk;
    default: {
        const bool complete = RequiredForFat(m_PlugIn);
        if (checkType == fscode::kFat32) BindLocked("GetNumRootDirEntries");
        return complete ? rc::kOk : rc::kPluginMissing;
    }
    }
}

int CCoreDllApp::LoadPlugInLoadForQuickScan(int) {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    if (!HoldBundleLocked(GetBundleForFileSystem())) return rc::kPluginMissing;
    BindLocked("QuickScan");
    BindLocked("PauseQuickScan");
    // A missing QuickScan is the quick scan's to notice.
    return rc::kOk;
}

int CCoreDllApp::GetFileStruct() {
    LoadPlugInLoadLibrary(fscode::kFat16);
    int (*slot)() = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_SlotLock);
        slot = m_pfnGetFileStruct;
    }
    return slot ? slot() : rc::kPluginMissing;
}

bool CCoreDllApp::HoldPlugInBundle(const char* relativePath) {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    return HoldBundleLocked(relativePath);
}

void CCoreDllApp::UnloadPlugIn() {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    UnloadPlugInLocked();
}

void* CCoreDllApp::BindPlugInFunction(const char* name) {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    if (!m_PlugInBundle) return nullptr;
    void* symbol = platform::BundleFunction(m_PlugInBundle->handle, name);
    if (const PluginFunctionRow* row = FindPluginFunctionRow(name)) row->store(m_PlugIn, symbol);
    return symbol;
}

bool CCoreDllApp::HoldsPlugIn() const {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    return m_PlugInBundle.has_value();
}

std::optional<CoreBundle> CCoreDllApp::HeldPlugIn() const {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    return m_PlugInBundle;
}

PluginFunctions CCoreDllApp::PlugInSlots() const {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    return m_PlugIn;
}
