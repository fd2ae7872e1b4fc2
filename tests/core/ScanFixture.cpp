// Fixture pieces of the scan-request tests.
#include "ScanFixture.h"

#include "FatByteWriter.h"

#include <fstream>
#include <stdexcept>

namespace coretest {

// Prepares what a scan request needs around it: a script file named by an environment variable,
// the scan exports bound to typed pointers, and images mounted in a test sysroot. The members here
// are built in declared order, each from the one before: folder, path, variable. The empty Write
// then creates the file, so the variable names an existing script from the start.
PluginScript::PluginScript()
    : dir_("quenlo-script-"), path_(dir_.Join("script.txt")), env_("QUENLO_FAKE_PLUGIN_SCRIPT", path_) {
    Write({});
}

// Each call replaces the whole script. The stream closes on return, so the lines are in the file
// before the next request runs.
void PluginScript::Write(const std::vector<std::string>& lines) const {
    std::ofstream out(path_, std::ios::trunc);
    for (const std::string& line : lines)
        out << line << '\n';
}

// All slots are bound first and checked together, so the methods below can call through them
// without a null check.
CoreScans::CoreScans() {
    scanDrive = lib.Bind<coreapi::ScanDriveFn>("ScanDrive");
    quickScan = lib.Bind<coreapi::QuickScanFn>("QuickScan");
    sectorScan = lib.Bind<coreapi::SectorScanFn>("SectorScan");
    physicalSectorScan = lib.Bind<coreapi::PhysicalSectorScanFn>("PhysicalSectorScan");
    freeMemory = lib.Bind<coreapi::QL_FreeMemoryFn>("QL_FreeMemory");
    freeQuickMemory = lib.Bind<coreapi::QL_FreeQuickMemoryFn>("QL_FreeQuickMemory");
    threadQuickScan = lib.Bind<coreapi::ThreadProcQuickScanFn>("ThreadProcQuickScan");
    threadScanDrive = lib.Bind<coreapi::ThreadProcScanDriveFn>("ThreadProcScanDrive");
    threadSectorScan = lib.Bind<coreapi::ThreadProcSectorScanFn>("ThreadProcSectorScan");
    if (!scanDrive || !quickScan || !sectorScan || !physicalSectorScan || !freeMemory || !freeQuickMemory ||
        !threadQuickScan || !threadScanDrive || !threadSectorScan)
        throw std::runtime_error("Lintavel lacks a scan export");
}

// The export takes the callback before the context, the reverse of this method's own order; the
// two below do the same.
int CoreScans::Normal(const std::string& volume, void* context, UserInterfaceCallback callback) const {
    std::string path = volume;
    return scanDrive(path.data(), callback, context);
}

int CoreScans::Quick(const std::string& volume, void* context, UserInterfaceCallback callback) const {
    std::string path = volume;
    return quickScan(path.data(), callback, context);
}

int CoreScans::Sector(const std::string& volume, void* context, UserInterfaceCallback callback) const {
    std::string path = volume;
    return sectorScan(path.data(), callback, context);
}

// Disk 3 with 100 sectors reaches the fake plug-in as "3 512 100 dos 0".
int CoreScans::Physical(int disk, uint32_t sectorCount, void* context, UserInterfaceCallback callback) const {
    return physicalSectorScan(disk, 512, sectorCount, callback, CStringA("dos"), 0, context);
}

// The node also names the image file, sdz1 giving sdz1.img, so each node needs a name of its own
// within one Volumes.
std::string Volumes::MountFat(testsupport::FatType type, const std::string& node,
                              const std::string& mountPoint) {
    testsupport::FatByteWriter writer(type);
    const std::string image = images.Join(node + ".img");
    writer.SaveTo(image);
    MountImage(image, node, mountPoint);
    return image;
}

// The device has to be added first, because Mount takes what AddDevice returns.
void Volumes::MountImage(const std::string& image, const std::string& node, const std::string& mountPoint,
                         const std::string& fsType) {
    root.Mount(root.AddDevice(node, image), mountPoint, fsType);
}

void Volumes::MountOther(const std::string& node, const std::string& mountPoint, const std::string& fsType) {
    const std::string image = images.Join(node + ".img");
    // A single zero byte makes a file with no file system in it, so the type comes from the mount
    // entry alone. The temporary stream closes at the end of this statement, before the image is
    // mounted.
    std::ofstream(image, std::ios::binary).put('\0');
    MountImage(image, node, mountPoint, fsType);
}

} // namespace coretest
