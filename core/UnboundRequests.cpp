// The recovery, undelete and preview requests nothing in the system calls: whole-disk recovery by record,
// undelete in place, the cluster chain of a file and the raw-photo previews. Each loads its own plug-in
// into the slot (the raw preview Fat32) and, but for the raw preview, unloads it before it returns.
//
// Implementation notes:
// - Like the bound saves they hold the request lock for their whole run and call nothing while a scan
//   runs (101).
// - A missing function answers 100 with the bundle unloaded; so does the undelete of a FAT12 volume, which
//   no plug-in call serves. An undelete on a file system it does not serve answers the last-error word, or
//   4 when that word is 0, never the 0 of a done undelete.
// - The target of the undelete, the chain and the preview is a mount path or a device node: a mount path
//   is detected through its own entry, a node through the entry whose source it is, and the plug-in
//   starts on the node.
#include "CoreDllApp.h"

#include "ResultRelay.h"

#include "PluginMessages.h"

#include "SleepHook.h"

void* CCoreDllApp::BindOrUnload(const char* name) {
    void* symbol = BindPlugInFunction(name);
    if (!symbol) UnloadPlugIn();
    return symbol;
}

int CCoreDllApp::DetectTarget(const char* path, std::string& device) {
    const platform::MountTable table = platform::MountTable::Read();
    std::string mountPath = path ? path : "";
    device = table.DeviceForMountPoint(mountPath);
    if (device.empty()) {
        if (const platform::MountEntry* entry = table.EntryForSource(mountPath)) {
            device = mountPath;
            mountPath = entry->mountPoint;
        }
    }
    const int code = GetFileSystem(mountPath.c_str(), CStringA());
    SetFileSystemCode(code);
    return code;
}

void CCoreDllApp::CreatePath(const CStringA&) const {}

int CCoreDllApp::RecoverFilePhysical(CStringA target, _tagFindAdvScanFileStruct* record) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kCannotSave;
    if (!HoldPlugInBundle(GetBundleForFileSystem())) return rc::kPluginMissing;
    const auto recover = reinterpret_cast<RecoverFilePhysicalFn>(BindOrUnload("RecoverFilePhysical"));
    if (!recover) return rc::kPluginMissing;
    CreatePath(target);
    const int result = recover(CStringA(target), record);
    UnloadPlugIn();
    return result;
}

int CCoreDllApp::UndeleteFile(char* devicePath, CStringA imagePath, CStringA shortName, CStringA longName,
                              uint8_t chainFlag, uint32_t word, int16_t status, CStringA fourthText,
                              CStringA fifthText, _ULARGE_INTEGER entrySector, uint32_t entryOffset,
                              uint32_t count, _ULARGE_INTEGER firstCluster, const char* wideLongName) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kCannotSave;
    SetOPLastError(0);
    platform::SleepSeconds(kUnboundWaitSeconds);
    std::string device;
    int code = DetectTarget(devicePath, device);
    if (code == fscode::kNothing) {
        platform::SleepSeconds(kDetectAgainSeconds);
        code = DetectTarget(devicePath, device);
    }
    switch (code) {
    case fscode::kFat16:
    case fscode::kFat32:
    case fscode::kNtfs: // no bundle serves NTFS: the binding answers 100
        if (const int bound = LoadPlugInLoadLibrary(code)) return bound;
        break;
    case fscode::kFat12:
        return rc::kPluginMissing;
    default:
        return UnservedAnswer();
    }
    const PluginFunctions plugin = PlugInSlots();
    const int started = imagePath.IsEmpty() ? plugin.InitialisePlugInD(device.data(), &ProcessFile)
                                            : plugin.InitialisePlugInI(CStringA(imagePath), &ProcessFile);
    if (started) {
        UnloadPlugIn();
        return started;
    }
    const int result = plugin.RecoverFile(CStringA(shortName), CStringA(longName), chainFlag, word, status,
                                          CStringA(fourthText), CStringA(fifthText), entrySector, entryOffset,
                                          count, firstCluster, wideLongName);
    plugin.DeInitializePlugIn();
    UnloadPlugIn();
    return result;
}

int CCoreDllApp::GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& firstCluster,
                                 uint32_t& size, CStringA& chain) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kCannotSave;
    platform::SleepSeconds(kUnboundWaitSeconds);
    std::string device;
    DetectTarget(devicePath, device);
    if (!HoldPlugInBundle(GetBundleForFileSystem())) return rc::kPluginMissing;
    const auto lookUp = reinterpret_cast<GetClusterChainFn>(BindOrUnload("GetClusterChain"));
    if (!lookUp) return rc::kPluginMissing;
    const int result = lookUp(device.data(), CStringA(filePath), firstCluster, size, chain);
    UnloadPlugIn();
    return result;
}

int CCoreDllApp::RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t word,
                                uint16_t startIsCluster, char* devicePath, const char* secondText,
                                uint32_t length, int drive, int mode) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kCannotSave;
    m_nMode = mode;
    std::string device;
    DetectTarget(devicePath, device);
    if (!HoldPlugInBundle(GetBundleForFileSystem())) return rc::kPluginMissing;
    const auto preview = reinterpret_cast<RawFilePreviewFn>(BindOrUnload("RawFilePreview"));
    if (!preview) return rc::kPluginMissing;
    const int result = preview(start, tempPath, word, startIsCluster, device.data(), secondText, length,
                               drive, &ProcessThumb);
    UnloadPlugIn();
    return result;
}

int CCoreDllApp::RawPreview(char*, int, int, CStringA, uint64_t, uint32_t, uint64_t, uint32_t, uint32_t) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kCannotSave;
    if (!HoldPlugInBundle(kWholeDiskBundle)) return rc::kOk;
    BindPlugInFunction("InitRawPreview");
    // No plug-in exports RawPreviewRecovers, so there is nothing to call.
    BindPlugInFunction("RawPreviewRecovers");
    return rc::kOk;
}
