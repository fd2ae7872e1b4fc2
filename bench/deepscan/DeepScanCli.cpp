// quenlo_deepscan: the deep scan through a plug-in bundle (Fat32 unless --bundle names another, as HFS for
// bench/hfsscan), the way the core drives it, then the save of every carved file. Used by the benchmarks'
// run.py next to the other carvers; prints one line of timings and writes the carved list as carved.tsv
// (name, start sector, size) into the output folder.
//
// Usage: quenlo_deepscan [--bundle <name>] [--no-save] <volume image or device> <output folder>
//        quenlo_deepscan --disk <N> <sector count> [--no-save] <output folder>   (whole disk "/dev/disk"+N)
#include "Bundle.h"
#include "PluginTypes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A plain copy of one carved record, so the list stays usable after the callback has returned. The
// start is a sector number, the size a byte count.
struct Carved {
    std::string name;
    uint64_t start;
    uint32_t size;
};

// The scan is handed a plain function pointer, which can carry no state of its own, so the
// callback gathers its results in the one global g_receiver, which main reads after the scan call
// has returned.
struct Receiver {
    uint64_t steps = 0;
    uint64_t messages = 0;
    bool finished = false;
    bool disconnected = false;
    std::vector<Carved> carved;
};
Receiver g_receiver;

// The core's carved-file receiver, reduced to counting and copying the final list.
void OnAdvScan(CStringA message, _ULARGE_INTEGER, uint32_t second, _ULARGE_INTEGER, uint32_t, uint32_t,
               std::vector<_AdvanvedScan>* carved) {
    ++g_receiver.messages;
    const char* text = message.GetString();
    // A step counts only when second is 1; the same text with another value raises messages and
    // nothing else.
    if (second == 1 && std::strcmp(text, "TOB_Q_L_SECTOR_SCAN_SET_STEP") == 0) {
        ++g_receiver.steps;
    } else if (std::strcmp(text, "finished adv Scan") == 0) {
        g_receiver.finished = true;
        // The list is read from this message only. If it is null, finished is still set and
        // nothing is added to carved.
        if (carved)
            for (const _AdvanvedScan& a : *carved)
                g_receiver.carved.push_back({a.m_strName.GetString(), a.m_StartSector.QuadPart, a.m_dwSize});
    } else if (std::strcmp(text, "disconnected") == 0) {
        g_receiver.disconnected = true;
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Usage() {
    std::fprintf(stderr, "usage: quenlo_deepscan [--bundle <name>] [--no-save] <image> <output folder>\n"
                         "       quenlo_deepscan --disk <N> <sectors> [--no-save] <output folder>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool save = true, disk = false;
    int diskNumber = 0;
    uint32_t diskSectors = 0;
    std::string bundleName = "Fat32";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // Options may stand before, between or after the paths. An option takes its values by
        // advancing i; without enough values after it, it is kept as a path and counted below. For
        // --disk 2 1000 out, args holds only out.
        if (std::strcmp(argv[i], "--bundle") == 0 && i + 1 < argc) {
            bundleName = argv[++i];
        } else if (std::strcmp(argv[i], "--no-save") == 0) {
            save = false;
        } else if (std::strcmp(argv[i], "--disk") == 0 && i + 2 < argc) {
            disk = true;
            diskNumber = std::atoi(argv[++i]);
            diskSectors = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else {
            args.push_back(argv[i]);
        }
    }
    // With --disk the output folder is the only path, otherwise the image precedes it, so
    // args.back() is the output folder in both modes.
    if (args.size() != (disk ? 1u : 2u)) return Usage();
    const std::string source = disk ? "/dev/disk" + std::to_string(diskNumber) : args[0];
    const std::string output = args.back();
    ::mkdir(output.c_str(), 0755);

    std::string app = QUENLO_APP_DIR;
    if (const char* seam = std::getenv("QUENLO_APP_BUNDLE")) app = seam;
    const std::string bundlePath = app + "/Contents/PlugIns/" + bundleName + ".bundle";
    platform::BundleRef bundle = platform::LoadBundle(bundlePath);
    if (!bundle) return 2;
    PluginFunctions fn;
    BindPluginFunctions(fn, [bundle](const char* name) { return platform::BundleFunction(bundle, name); });
    // Only the four exports that the chosen mode calls are demanded, so the other mode's pointers
    // may be null below; their uses sit behind the same disk test.
    const char* missing = disk ? FirstUnboundFunction(fn, {"PhysicalSectorScan", "InitialisePlugInPhy",
                                                           "DeInitializePlugIn", "PhysicalDriveRecover"})
                               : FirstUnboundFunction(fn, {"SectorScan", "InitialisePlugInD",
                                                           "DeInitializePlugIn", "RecoverFromKnownCluster"});
    if (missing) {
        std::fprintf(stderr, "the bundle lacks %s\n", missing);
        return 2;
    }
    const auto sectorScan = fn.SectorScan;
    const auto physicalScan = fn.PhysicalSectorScan;
    const auto initD = fn.InitialisePlugInD;
    const auto initPhy = fn.InitialisePlugInPhy;
    const auto deinit = fn.DeInitializePlugIn;
    const auto recover = fn.RecoverFromKnownCluster;
    const auto recoverPhy = fn.PhysicalDriveRecover;

    // Loading and binding the bundle are left out of the scan time.
    const auto scanStart = std::chrono::steady_clock::now();
    const int scanResult = disk ? physicalScan(diskNumber, 512, diskSectors, CStringA("bench"), 0, &OnAdvScan)
                                : sectorScan(const_cast<char*>(source.c_str()), &OnAdvScan);
    const double scanSeconds = Seconds(scanStart);

    const auto saveStart = std::chrono::steady_clock::now();
    uint64_t bytesWritten = 0, saved = 0, failed = 0;
    if (save) {
        char* path = const_cast<char*>(source.c_str());
        // Saving needs its own initialisation, this time with a null receiver. On failure the run
        // ends here, before carved.tsv and the result line are written.
        const int init = disk ? initPhy(path, 1, diskNumber, nullptr) : initD(path, nullptr);
        if (init != 0) {
            std::fprintf(stderr, "cannot open %s for saving: %d\n", source.c_str(), init);
            return 1;
        }
        for (const Carved& c : g_receiver.carved) {
            const std::string out = output + "/" + c.name;
            const int rc =
                disk ? recoverPhy(path, 0, diskNumber, 512, CStringA(out.c_str()), MakeULarge(0), 0,
                                  MakeULarge(c.start), 0, c.size)
                     : recover(CStringA(out.c_str()), MakeULarge(0), 0, MakeULarge(c.start), 0, c.size);
            // One failed save does not stop the rest. bytesWritten adds the size from the carved
            // record, not a length measured on the output file.
            if (rc == 0) {
                ++saved;
                bytesWritten += c.size;
            } else {
                ++failed;
            }
        }
        // Reached only after a successful init, and inside the save time, which covers the init,
        // the saves and this call.
        deinit();
    }
    const double saveSeconds = Seconds(saveStart);

    const std::string listPath = output + "/carved.tsv";
    // The list is written with --no-save too. If the file cannot be opened the list is left out,
    // and the exit status does not show it.
    if (std::FILE* list = std::fopen(listPath.c_str(), "w")) {
        for (const Carved& c : g_receiver.carved)
            std::fprintf(list, "%s\t%llu\t%u\n", c.name.c_str(), (unsigned long long)c.start, c.size);
        std::fclose(list);
    }
    // VmHWM, not ru_maxrss: the latter counts the parent's pages from before exec.
    long peakKib = 0;
    // Read after the saves, so the peak covers scan and saving together. Where the file or its
    // VmHWM line is not there, peakKib stays 0.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld", &peakKib) == 1) break;
        std::fclose(status);
    }
    std::printf("result %d finished %d disconnected %d steps %llu carved %zu saved %llu failed %llu "
                "bytes_written %llu scan_seconds %.3f save_seconds %.3f max_rss_kib %ld\n",
                scanResult, g_receiver.finished, g_receiver.disconnected,
                (unsigned long long)g_receiver.steps, g_receiver.carved.size(), (unsigned long long)saved,
                (unsigned long long)failed, (unsigned long long)bytesWritten, scanSeconds, saveSeconds,
                peakKib);
    // Failed saves show up in the failed field only; the exit status here follows the scan's
    // result.
    return scanResult == 0 ? 0 : 1;
}
