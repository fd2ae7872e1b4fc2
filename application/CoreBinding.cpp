// The binding of the recovery core.
#include "CoreBinding.h"

#include "AppFolder.h"
#include "Bundle.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <type_traits>

namespace ql {

namespace {

std::mutex g_lock;                      // protects everything below
CoreTable g_table;                      // null until bound
platform::BundleRef g_bundle = nullptr; // never unloaded
bool g_installed = false;               // a table stands in for the bundle

// Each member gets its own instantiation, yet all share one plain signature, so setters for
// differently typed fields fit in one array. The cast takes its type from the field, so the
// declaration in CoreTable has to match what the bundle really exports under that name.
template <auto Member> void assign(CoreTable& table, void* function) {
    using Fn = std::remove_reference_t<decltype(table.*Member)>;
    table.*Member = reinterpret_cast<Fn>(function);
}

// Pairs an exported name with the setter of the field it fills. The two names can differ:
// QL_ScanSector fills fp_DeepScan, and ScanDrive fills fp_NormalScan. A new core function needs a
// field in CoreTable, an entry here and a wrapper below.
struct Export {
    const char* name;
    void (*assign)(CoreTable&, void*);
};

// In the order they are looked up.
constexpr Export kExports[] = {
    {"SectorScan", &assign<&CoreTable::fp_SectorScan>},
    {"QL_ScanSector", &assign<&CoreTable::fp_DeepScan>},
    {"ScanDrive", &assign<&CoreTable::fp_NormalScan>},
    {"QL_RecoverDeletedFiles", &assign<&CoreTable::fp_RecoverNormalQuick>},
    {"QL_RecoverFileFromSector", &assign<&CoreTable::fp_RecoverDeep>},
    {"QL_WipeDrive", &assign<&CoreTable::fp_WipeDrive>},
    {"QL_CallFormatDrive", &assign<&CoreTable::fp_FormatDrive>},
    {"QL_CancelEvent", &assign<&CoreTable::fp_CancelEvent>},
    {"QL_PauseEvent", &assign<&CoreTable::fp_PauseContinueEvent>},
    {"QL_FreeMemory", &assign<&CoreTable::fp_FreeMemory>},
    {"QuickScan", &assign<&CoreTable::fp_QuickScan>},
    {"OV_ReadVolume", &assign<&CoreTable::fp_ReadVolume>},
    {"RefreshVolume", &assign<&CoreTable::fp_RefreshVolume>},
    {"QL_PysicalVolumeList", &assign<&CoreTable::fp_PysicalVolumeList>},
    {"PhysicalSectorScan", &assign<&CoreTable::fp_PhysicalSectorScan>},
    {"QL_RecoverDeletedPhysicalFiles", &assign<&CoreTable::fp_RecoverDeletedPhysicalFiles>},
    {"QL_PausePhysicalEvent", &assign<&CoreTable::fp_PausePhysicalEvent>},
    {"QL_PysicalRefreshVolume", &assign<&CoreTable::fp_PysicalRefreshVolume>},
    {"FATDriveCount", &assign<&CoreTable::fp_FATDriveCount>},
};

// glibc's abort does not flush stdio: the diagnostic would be lost without the flush.
[[noreturn]] void noDefinition(const char* name, const std::string& reason) {
    std::printf("No definition for %s", name);
    std::fflush(stdout);
    // The reason goes to stderr by itself, so stdout carries just the bare diagnostic.
    std::fprintf(stderr, "CoreBinding: %s\n", reason.c_str());
    std::fflush(stderr);
    std::abort();
}

// The caller must hold g_lock, and this function must not take it again, because std::mutex is not
// recursive.
void initLocked() {
    // An installed table is final: its missing functions are not filled in from the bundle.
    if (g_installed) return;
    // The bundle is loaded once. A later call keeps the handle and only repeats the lookups.
    if (!g_bundle) {
        const std::string path = CoreBinding::bundlePath();
        if (path.empty()) noDefinition("Lintavel.bundle", "the application folder was not found");
        g_bundle = platform::LoadBundle(path);
        if (!g_bundle)
            noDefinition("Lintavel.bundle",
                         path + (platform::BundleExists(path) ? " does not load" : " does not exist"));
    }
    // A function that is not found aborts nothing here; its field is simply left null, and bound()
    // reports it if its wrapper is ever called. The core can thus lack an export that the
    // application does not use.
    for (const Export& e : kExports)
        e.assign(g_table, platform::BundleFunction(g_bundle, e.name));
}

// The bound function of one wrapper, binding first when it is missing.
template <auto Member> auto bound(const char* diagnostic, const char* exportName) {
    // The lock covers the lookup only. It is released on return, before the wrapper calls the
    // function, so a scan that runs for minutes does not hold up a cancel or pause call from
    // another thread.
    std::lock_guard<std::mutex> hold(g_lock);
    // A null field means either that nothing is bound yet or that the export was not found. Both
    // cases run the lookups, which fill the whole table, so the other wrappers then find their
    // functions without binding again.
    if (!(g_table.*Member)) initLocked();
    auto function = g_table.*Member;
    if (!function) {
        // This test comes before the lookup below because with an installed table g_bundle may
        // still be null.
        if (g_installed) noDefinition(diagnostic, std::string("the installed table has no ") + exportName);
        ::dlerror();
        // The dlerror call above discards any older error text, so after this repeated lookup the
        // text concerns this export alone. The result is not needed: the function is already known
        // to be missing.
        platform::BundleFunction(g_bundle, exportName);
        // dlerror returns null when it has no error to tell, and the message then falls back on
        // the export's name.
        const char* why = ::dlerror();
        noDefinition(diagnostic, why ? why : std::string(exportName) + " is not exported");
    }
    return function;
}

// The disk number, or 100 answered with a line on stderr.
std::optional<int> diskNumberOrReport(const char* wrapper, const char* bsdName) {
    std::optional<int> number = CoreBinding::diskNumberOf(bsdName);
    // A null name also ends up here, and is printed as "(null)" because passing a null pointer to
    // %s is undefined.
    if (!number)
        std::fprintf(stderr, "%s: \"%s\" is not the name of a whole disk (\"disk\" and its number)\n",
                     wrapper, bsdName ? bsdName : "(null)");
    return number;
}

// Answered in place of a result from the core, which is not called in that case.
constexpr int kRefused = 100;

} // namespace

// Calling it again loads nothing, but looks every function up once more unless a table is
// installed.
void CoreBinding::init() {
    std::lock_guard<std::mutex> hold(g_lock);
    initLocked();
}

// Replaces every field, so a function that was bound from the bundle is gone if the new table
// leaves it null. A bundle loaded earlier stays loaded.
void CoreBinding::installTable(const CoreTable& table) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_table = table;
    g_installed = true;
}

// Tells nothing about single functions: a loaded bundle may still lack one of them.
bool CoreBinding::isBound() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_installed || g_bundle;
}

std::string CoreBinding::bundlePath() {
    return platform::ApplicationPath("PlugIns/Lintavel.bundle");
}

std::optional<int> CoreBinding::diskNumberOf(const char* bsdName) {
    if (!bsdName) return std::nullopt;
    static const char kPrefix[] = "disk";
    // sizeof counts the terminating NUL, hence the 1 taken off: four characters are compared. For
    // "dis" the fourth comparison meets the NUL instead of 'k' and returns before anything behind
    // it is read.
    for (size_t i = 0; i < sizeof kPrefix - 1; ++i)
        if (bsdName[i] != kPrefix[i]) return std::nullopt; // stops at the name's NUL
    const char* digits = bsdName + sizeof kPrefix - 1;
    // After a full match this is at worst the NUL, so it may be read; a bare "disk" ends here.
    if (*digits < '0' || *digits > '9') return std::nullopt;
    long long value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        value = value * 10 + (*digits - '0');
        // Checked after each digit, so value is at most INT_MAX before the next multiplication and
        // cannot overflow a long long. "disk2147483647" is accepted, "disk2147483648" is not.
        if (value > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(value);
}

namespace core {

// The first string names the function in the abort message, the second is the export's name. Apart
// from the list wrappers and the two calls that take a bsdName, the wrappers pass their arguments
// on unchanged.
int SectorScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    return bound<&CoreTable::fp_SectorScan>("SectorScan", "SectorScan")(volumePath, callback, context);
}

int QL_DeepScan(char* volumePath, UserInterfaceCallback callback) {
    return bound<&CoreTable::fp_DeepScan>("DeepScan", "QL_ScanSector")(volumePath, callback);
}

int QL_NormalScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    return bound<&CoreTable::fp_NormalScan>("NormalScan", "ScanDrive")(volumePath, callback, context);
}

// The callback comes first here, unlike in the scans; the order is that of the export.
int QL_WipeDrive(UserInterfaceCallback callback, char* volumePath, void* context) {
    return bound<&CoreTable::fp_WipeDrive>("WipeDrive", "QL_WipeDrive")(callback, volumePath, context);
}

int QL_FormatDrive(uint32_t first, uint32_t second) {
    return bound<&CoreTable::fp_FormatDrive>("FormatDrive", "QL_CallFormatDrive")(first, second);
}

int QL_CancelEvent() {
    return bound<&CoreTable::fp_CancelEvent>("CancelEvent", "QL_CancelEvent")();
}

int QL_PauseContinueEvent(char* volumePath, int flag) {
    return bound<&CoreTable::fp_PauseContinueEvent>("PauseContinueEvent", "QL_PauseEvent")(volumePath, flag);
}

int QL_FreeMemory() {
    return bound<&CoreTable::fp_FreeMemory>("FreeMemory", "QL_FreeMemory")();
}

int QL_QuickScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    return bound<&CoreTable::fp_QuickScan>("QuickScan", "QuickScan")(volumePath, callback, context);
}

// The returned block is the caller's to free, which volumeRowsFrom does once it has copied the
// rows.
ListResult* OV_ReadVolume() {
    return bound<&CoreTable::fp_ReadVolume>("ReadVolume", "OV_ReadVolume")(0);
}

ListResult* QL_RefreshVolume() {
    return bound<&CoreTable::fp_RefreshVolume>("RefreshVolume", "RefreshVolume")(0);
}

ListResult* QL_PysicalVolumeList() {
    return bound<&CoreTable::fp_PysicalVolumeList>("PysicalVolumeList", "QL_PysicalVolumeList")(0);
}

ListResult* QL_PysicalRefreshVolume() {
    return bound<&CoreTable::fp_PysicalRefreshVolume>("PysicalRefreshVolume", "QL_PysicalRefreshVolume")(0);
}

int PhysicalSectorScan(const char* bsdName, int bytesPerSector, uint32_t sectorCount,
                       UserInterfaceCallback callback, CStringA label, uint32_t startSector, void* context) {
    // Binding comes before the name check, so a missing core aborts even when the name would be
    // refused.
    auto scan = bound<&CoreTable::fp_PhysicalSectorScan>("PhysicalSectorScan", "PhysicalSectorScan");
    std::optional<int> disk = diskNumberOrReport("PhysicalSectorScan", bsdName);
    if (!disk) return kRefused;
    return scan(*disk, bytesPerSector, sectorCount, callback, label, startSector, context);
}

int QL_RecoverDeletedPhysicalFiles(const char* bsdName, int flag, int /*diskNumber*/, int bytesPerSector,
                                   CStringA outputPath, uint64_t first, uint32_t second, uint64_t startSector,
                                   uint32_t third, uint32_t size) {
    auto recover = bound<&CoreTable::fp_RecoverDeletedPhysicalFiles>("QL_RecoverDeletedPhysicalFiles",
                                                                     "QL_RecoverDeletedPhysicalFiles");
    std::optional<int> disk = diskNumberOrReport("QL_RecoverDeletedPhysicalFiles", bsdName);
    if (!disk) return kRefused;
    // Built only after the check above, since a null bsdName must not reach the string
    // concatenation. For "disk2" the core gets "/dev/disk2" and the number 2. The string is a
    // local, so the pointer handed over is valid only until the call returns.
    std::string device = std::string("/dev/") + bsdName;
    return recover(device.data(), flag, *disk, bytesPerSector, outputPath, first, second, startSector, third,
                   size);
}

int QL_PausePhysicalEvent(int flag) {
    return bound<&CoreTable::fp_PausePhysicalEvent>("QL_PausePhysicalEvent", "QL_PausePhysicalEvent")(flag);
}

int QL_FATDriveCount() {
    return bound<&CoreTable::fp_FATDriveCount>("FATDriveCount", "FATDriveCount")();
}

int QL_RecoverDeep(char* volumePath, CStringA outputPath, uint64_t first, uint32_t second,
                   uint64_t startSector, uint32_t third, uint32_t size) {
    return bound<&CoreTable::fp_RecoverDeep>("RecoverDeep", "QL_RecoverFileFromSector")(
        volumePath, outputPath, first, second, startSector, third, size);
}

int QL_RecoverNormalQuick(uint32_t firstClusterLow, uint32_t firstClusterHigh, CStringA outputPath,
                          uint32_t sectorCount, uint16_t fileSystem, char* volumePath,
                          char* destinationFolder, uint32_t size) {
    return bound<&CoreTable::fp_RecoverNormalQuick>("RecoverNormalQuick", "QL_RecoverDeletedFiles")(
        firstClusterLow, firstClusterHigh, outputPath, sectorCount, fileSystem, volumePath, destinationFolder,
        size);
}

} // namespace core

} // namespace ql
