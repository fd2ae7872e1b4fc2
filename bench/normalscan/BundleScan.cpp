// The bundle driver of the benchmarks: binding the exports by name and the counting receiver.
#include "BundleScan.h"

#include "PluginMessages.h"

#include <chrono>
#include <stdexcept>

namespace bench {
namespace {

// The receiver is a plain function, so it reports into the one scan that runs.
ScanOutcome* g_current = nullptr;
bool g_copyRecords = true;

void Receiver(CStringA message, CStringA phase, CStringA, uint64_t, uint8_t, CGoodTime, _ULARGE_INTEGER,
              uint32_t value, CStringA, CGoodTime, uint32_t, char*, CStringA, wchar_t*, wchar_t*, wchar_t*,
              _FindFileStructs* found) {
    ScanOutcome* out = g_current;
    if (!out) return;
    ++out->calls;
    if (message == msg::kNoOfFiles) {
        ++out->noOfFiles;
    } else if (message == msg::kProgress) {
        if (phase == msg::kPhaseScanDirectory) ++out->folders;
    } else if (message == msg::kDisconnected) {
        out->disconnected = true;
    } else if (message == msg::kFinishedScan) {
        out->finished = true;
        out->records = value;
        if (!found) return;
        if (!g_copyRecords) {
            delete[] found;
            return;
        }
        out->files.reserve(value);
        for (uint32_t i = 0; i < value; ++i) {
            const _FindFileStructs& record = found[i];
            out->files.push_back({record.m_strFolderPath.GetString(), record.m_strName.GetString(),
                                  record.m_ullFirstCluster, record.m_dwSize});
        }
        delete[] found; // the array is the receiver's once sent, as with the core
    }
}

template <typename Fn> Fn Bind(platform::BundleRef bundle, const char* name, bool required) {
    void* symbol = platform::BundleFunction(bundle, name);
    if (!symbol && required) throw std::runtime_error(std::string("the bundle does not export ") + name);
    return reinterpret_cast<Fn>(symbol);
}

} // namespace

PluginBundle::PluginBundle(const std::string& bundlePath) {
    bundle_ = platform::LoadBundle(bundlePath);
    if (!bundle_) throw std::runtime_error("cannot load " + bundlePath);
    try {
        initialise_ = Bind<InitialisePlugInDFn>(bundle_, "InitialisePlugInD", true);
        scanDrive_ = Bind<ScanDriveFn>(bundle_, "ScanDrive", true);
        deinitialise_ = Bind<DeInitializePlugInFn>(bundle_, "DeInitializePlugIn", true);
        recoverForPreview_ = Bind<RecoverForPreviewFn>(bundle_, "RecoverForPreview", false);
    } catch (...) {
        platform::UnloadBundle(bundle_);
        throw;
    }
}

PluginBundle::~PluginBundle() {
    platform::UnloadBundle(bundle_);
}

ScanOutcome PluginBundle::NormalScan(const std::string& imagePath, bool copyRecords) {
    ScanOutcome out;
    g_current = &out;
    g_copyRecords = copyRecords;
    std::string path = imagePath; // the export takes a writable pointer
    const auto start = std::chrono::steady_clock::now();
    out.initResult = initialise_(path.data(), &Receiver);
    if (out.initResult == rc::kOk) out.scanResult = scanDrive_();
    deinitialise_();
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_current = nullptr;
    return out;
}

int PluginBundle::Save(const FoundFile& file, const std::string& imagePath, const std::string& outputPath) {
    if (!recoverForPreview_) return rc::kPluginMissing;
    std::string device = imagePath;
    return recoverForPreview_(MakeULarge(file.firstCluster), CStringA(outputPath.c_str()), 0, device.data(),
                              CStringA(), file.size);
}

std::string BundleInBuild(const std::string& buildDir, const std::string& name) {
    return buildDir + "/Quenlo.app/Contents/PlugIns/" + name + ".bundle";
}

} // namespace bench
