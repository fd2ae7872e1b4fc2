// relay_bench: what the core adds to a normal scan, from the request to the application's callback.
//
//   relay_bench [--rounds N] [--work DIR]
//       writes a FAT32 image of 100,000 deleted files under a sysroot in DIR (default: a fresh folder under
//       $TMPDIR or /tmp, removed afterwards), then times the best of N rounds (default 5), one process each,
//       of the Fat32 plug-in alone and of the core's ScanDrive, and prints both times, the core's overhead
//       as a ratio of the plug-in's own time, and both peak RSS
//   relay_bench plugin <image>              one round of the plug-in alone (used by the above)
//   relay_bench core <sysroot> <mount path> one round of the core's ScanDrive (used by the above)
//
// The plug-in alone: Fat32.bundle loaded by path, then InitialisePlugInD on the image, ScanDrive and
// DeInitializePlugIn, with a receiver that counts the records and releases the array. The core: Lintavel
// loaded by path, then ScanDrive of the mounted volume with a callback that reads every record's name; the
// request detects the volume through Sectrel and loads Fat32 itself, all inside the timed call.
//
// Output is one "key=value" per line.
#include "BundleScan.h"
#include "CoreTypes.h"
#include "ScanImage.h"

#include "Bundle.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kMountPath[] = "/media/bench/CARD";

std::string AppFolder() {
    return QUENLO_APP_DIR;
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ---- One round of each kind, in a process of its own
// ---------------------------------------------------------

int PluginRound(const std::string& image) {
    bench::PluginBundle bundle(bench::BundleInBuild(fs::path(AppFolder()).parent_path().string(), "Fat32"));
    const bench::ScanOutcome out = bundle.NormalScan(image, false);
    if (out.initResult != 0 || out.scanResult != 0 || !out.finished) {
        std::fprintf(stderr, "relay_bench: the plug-in's scan failed (%d, %d)\n", out.initResult,
                     out.scanResult);
        return 1;
    }
    std::printf("seconds=%.6f\nrecords=%u\nrss_kib=%ld\n", out.seconds, out.records, PeakRssKiB());
    return 0;
}

uint32_t g_records = 0;
size_t g_nameBytes = 0;

void ReadEveryName(_Message1 message, _DataRecoverd* data) {
    if (!data || std::strcmp(message.m_pszName, "finished scan") != 0) return;
    auto* const* records = reinterpret_cast<_FindFileStructs* const*>(data);
    g_records = message.m_dwValue;
    for (uint32_t i = 0; i < message.m_dwValue; ++i)
        g_nameBytes += std::strlen(records[i]->m_strName.GetString());
}

int CoreRound(const std::string& sysroot, const std::string& mountPath) {
    setenv("QUENLO_SYSROOT", sysroot.c_str(), 1);
    setenv("QUENLO_APP_BUNDLE", AppFolder().c_str(), 1);
    const std::string lintavel = AppFolder() + "/Contents/PlugIns/Lintavel.bundle/Contents/Linux/Lintavel.so";
    platform::BundleRef core = platform::LoadLibraryFile(lintavel);
    if (!core) throw std::runtime_error("cannot load " + lintavel);
    auto scanDrive = reinterpret_cast<coreapi::ScanDriveFn>(platform::BundleFunction(core, "ScanDrive"));
    if (!scanDrive) throw std::runtime_error("Lintavel lacks ScanDrive");
    std::string path = mountPath;
    const auto start = std::chrono::steady_clock::now();
    const int result = scanDrive(path.data(), &ReadEveryName, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != 0 || g_records == 0) {
        std::fprintf(stderr, "relay_bench: the core's scan failed (%d, %u records)\n", result, g_records);
        return 1;
    }
    std::printf("seconds=%.6f\nrecords=%u\nname_bytes=%zu\nrss_kib=%ld\n", seconds, g_records, g_nameBytes,
                PeakRssKiB());
    // The process ends here: the core stays loaded, as the application keeps it.
    return 0;
}

// ---- The driver
// ------------------------------------------------------------------------------------------------

// Runs this program with `args` and returns the "key=value" lines it printed.
std::map<std::string, std::string> RunRound(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a round failed: " + args[0]);
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return values;
}

struct Best {
    double seconds = 1e300;
    long rssKiB = 0;
    std::string records;
};

Best BestOf(int rounds, const std::vector<std::string>& args) {
    Best best;
    for (int i = 0; i < rounds; ++i) {
        std::map<std::string, std::string> v = RunRound(args);
        best.seconds = std::min(best.seconds, std::stod(v.at("seconds")));
        best.rssKiB = std::max(best.rssKiB, std::stol(v.at("rss_kib")));
        best.records = v.at("records");
    }
    return best;
}

// The sysroot: the image as /dev/sdz1, mounted at kMountPath as vfat.
std::string MakeSysroot(const fs::path& work, const std::string& image) {
    const fs::path root = work / "sysroot";
    fs::create_directories(root / "proc/self");
    fs::create_directories(root / "dev");
    fs::create_directories(root / "media/bench/CARD");
    std::ofstream(root / "proc/self/mountinfo")
        << "21 1 8:1 / " << kMountPath << " rw,relatime shared:21 - vfat /dev/sdz1 rw\n";
    fs::remove(root / "dev/sdz1");
    fs::create_hard_link(image, root / "dev/sdz1");
    return root.string();
}

int Run(int rounds, std::string work) {
    const bool keep = !work.empty();
    if (!keep) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenlo-relay-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a work folder");
        work = pattern;
    }
    fs::create_directories(work);
    const std::string image = (fs::path(work) / "relay.img").string();
    bench::ScanImageShape shape;
    shape.topFolders = 8; // 400 folders of 250 files
    shape.subfolders = 49;
    shape.filesPerFolder = 250;
    shape.sectorsPerCluster = 1;
    shape.maxFileBytes = 512;
    shape.deleteEveryFile = true;
    const bench::ScanImageFacts facts = bench::WriteScanImage(image, shape);
    const std::string sysroot = MakeSysroot(work, image);
    std::printf("image=%s\nimage_bytes=%llu\nfolders=%u\ndeleted_files=%u\nrounds=%d\n", image.c_str(),
                static_cast<unsigned long long>(facts.imageBytes), facts.folders, facts.deletedFiles, rounds);

    const Best plugin = BestOf(rounds, {"plugin", image});
    const Best core = BestOf(rounds, {"core", sysroot, kMountPath});
    std::printf("plugin_records=%s\ncore_records=%s\n", plugin.records.c_str(), core.records.c_str());
    std::printf("plugin_best_seconds=%.6f\ncore_best_seconds=%.6f\n", plugin.seconds, core.seconds);
    std::printf("core_overhead_ratio=%.3f\n", (core.seconds - plugin.seconds) / plugin.seconds);
    std::printf("plugin_peak_rss_kib=%ld\ncore_peak_rss_kib=%ld\n", plugin.rssKiB, core.rssKiB);
    if (!keep) fs::remove_all(work);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: relay_bench [--rounds N] [--work DIR]\n"
                         "       relay_bench plugin <image>\n"
                         "       relay_bench core <sysroot> <mount path>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "plugin") return PluginRound(args[1]);
        if (args.size() == 3 && args[0] == "core") return CoreRound(args[1], args[2]);
        int rounds = 5;
        std::string work;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--rounds" && i + 1 < args.size())
                rounds = std::atoi(args[++i].c_str());
            else if (args[i] == "--work" && i + 1 < args.size())
                work = args[++i];
            else
                return Usage();
        }
        if (rounds < 1) return Usage();
        return Run(rounds, work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "relay_bench: %s\n", e.what());
        return 1;
    }
}
