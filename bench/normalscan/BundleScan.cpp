// The bundle driver of the benchmarks: binding the exports through the binding table and the counting
// receiver.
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
    // Null outside a scan, so a late call is dropped instead of writing to a ScanOutcome that is
    // gone.
    ScanOutcome* out = g_current;
    if (!out) return;
    ++out->calls;
    if (message == msg::kNoOfFiles) {
        ++out->noOfFiles;
    } else if (message == msg::kProgress) {
        // Progress reports of other phases raise only calls.
        if (phase == msg::kPhaseScanDirectory) ++out->folders;
    } else if (message == msg::kDisconnected) {
        out->disconnected = true;
    } else if (message == msg::kFinishedScan) {
        out->finished = true;
        out->records = value;
        // Without an array, records still keeps the announced count while files stays empty.
        if (!found) return;
        if (!g_copyRecords) {
            delete[] found;
            return;
        }
        out->files.reserve(value);
        // value is taken as the element count of the array, so this loop and the reserve above
        // both depend on it.
        for (uint32_t i = 0; i < value; ++i) {
            const _FindFileStructs& record = found[i];
            out->files.push_back({record.m_strFolderPath.GetString(), record.m_strName.GetString(),
                                  record.m_ullFirstCluster, record.m_dwSize});
        }
        delete[] found; // the array is the receiver's once sent, as with the core
    }
}

} // namespace

PluginBundle::PluginBundle(const std::string& bundlePath) {
    bundle_ = platform::LoadBundle(bundlePath);
    if (!bundle_) throw std::runtime_error("cannot load " + bundlePath);
    BindPluginFunctions(functions_,
                        [this](const char* name) { return platform::BundleFunction(bundle_, name); });
    if (const char* missing =
            FirstUnboundFunction(functions_, {"InitialisePlugInD", "ScanDrive", "DeInitializePlugIn"})) {
        // A constructor that throws gets no destructor call, so the bundle has to be unloaded
        // here.
        platform::UnloadBundle(bundle_);
        throw std::runtime_error(std::string("the bundle does not export ") + missing);
    }
}

PluginBundle::~PluginBundle() {
    platform::UnloadBundle(bundle_);
}

// One scan at a time: the outcome and the copy flag reach the receiver through globals, so two
// overlapping calls, even on different PluginBundle objects, would mix their counts.
ScanOutcome PluginBundle::NormalScan(const std::string& imagePath, bool copyRecords) {
    ScanOutcome out;
    g_current = &out;
    g_copyRecords = copyRecords;
    std::string path = imagePath; // the export takes a writable pointer
    const auto start = std::chrono::steady_clock::now();
    out.initResult = functions_.InitialisePlugInD(path.data(), &Receiver);
    // ScanDrive runs only after a successful start; otherwise scanResult keeps its 0, so a caller
    // must check initResult as well. DeInitializePlugIn follows in both cases and counts in the
    // time.
    if (out.initResult == rc::kOk) out.scanResult = functions_.ScanDrive();
    functions_.DeInitializePlugIn();
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_current = nullptr;
    return out;
}

int PluginBundle::Save(const FoundFile& file, const std::string& imagePath, const std::string& outputPath) {
    // This export is not among those the constructor demands, so a bundle without it still scans
    // and only saving reports the lack.
    if (!functions_.RecoverForPreview) return rc::kPluginMissing;
    // A writable copy, as the export takes a non-const device path.
    std::string device = imagePath;
    return functions_.RecoverForPreview(MakeULarge(file.firstCluster), CStringA(outputPath.c_str()), 0,
                                        device.data(), CStringA(), file.size);
}

std::string BundleInBuild(const std::string& buildDir, const std::string& name) {
    return buildDir + "/Quenlo.app/Contents/PlugIns/" + name + ".bundle";
}

} // namespace bench
