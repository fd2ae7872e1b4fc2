// Quick-scan throughput: a 1 GiB FAT32 image made by mkfs.fat, its data area filled with pseudo-random
// bytes and sprinkled with lost folders, is read once by `dd bs=1M` and once by the engine's quick scan,
// in the same run and from the same page cache. Prints both rates in MB/s and the quick scan's share
// of the plain read's rate. The best of three rounds counts.
#include "FAT32FileSystem.h"
#include "LittleEndian.h"
#include "PluginMessages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr uint64_t kImageBytes = 1ull << 30;
constexpr int kRounds = 3;
constexpr uint32_t kLostFolderEvery = 997; // clusters between planted lost folders
constexpr uint32_t kFilesPerFolder = 10;

uint32_t g_records = 0;

void Receiver(CStringA message, CStringA, CStringA, uint64_t, uint8_t, CGoodTime, _ULARGE_INTEGER, uint32_t,
              CStringA, CGoodTime, uint32_t, char*, CStringA, wchar_t*, wchar_t*, wchar_t*,
              std::vector<_ScanResult>* results, _FindFileStructs*) {
    if (message == msg::kQuickFat32 && results) g_records = uint32_t(results->size());
}

// Runs a tool without a shell, its standard output dropped; true when it exits with 0.
bool Run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        std::fprintf(stderr, "quick_scan: a timed step failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fills the data area with pseudo-random bytes and plants a lost folder every kLostFolderEvery clusters.
bool FillDataArea(const std::string& image) {
    const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t boot[512];
    if (::pread(fd, boot, sizeof boot, 0) != ssize_t(sizeof boot)) return false;
    const uint64_t bps = fat::Le16(boot + 11), spc = boot[13];
    const uint64_t dataStart = (fat::Le16(boot + 14) + uint64_t(boot[16]) * fat::Le32(boot + 36)) * bps;
    const uint64_t clusterBytes = bps * spc;

    std::vector<uint8_t> chunk(1 << 20);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (uint64_t at = dataStart; at < kImageBytes; at += chunk.size()) {
        for (size_t i = 0; i < chunk.size(); i += 8) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            std::memcpy(&chunk[i], &state, 8);
        }
        const size_t n = size_t(std::min<uint64_t>(chunk.size(), kImageBytes - at));
        if (::pwrite(fd, chunk.data(), n, off_t(at)) != ssize_t(n)) return false;
    }

    std::vector<uint8_t> folder(clusterBytes, 0);
    auto entry = [&](size_t slot, const char* name11, uint8_t attribute) {
        std::memcpy(&folder[slot * 32], name11, 11);
        folder[slot * 32 + 11] = attribute;
    };
    entry(0, ".          ", 0x10);
    entry(1, "..         ", 0x10);
    for (uint32_t i = 0; i < kFilesPerFolder; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "\xE5ILE%04uBIN", i);
        entry(2 + i, name, 0x20);
    }
    const uint64_t clusters = (kImageBytes - dataStart) / clusterBytes;
    for (uint64_t c = kLostFolderEvery; c < clusters; c += kLostFolderEvery)
        if (::pwrite(fd, folder.data(), folder.size(), off_t(dataStart + c * clusterBytes)) !=
            ssize_t(folder.size()))
            return false;
    return ::close(fd) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string pattern = folder + "/quenlo-quickscan-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("quick_scan: mkdtemp");
        return 1;
    }
    const std::string image = pattern + "/fat32.img";
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t(kImageBytes)) != 0 || ::close(fd) != 0 ||
        !Run({"mkfs.fat", "-F", "32", "-s", "8", "-i", "51E70002", image}) || !FillDataArea(image)) {
        std::fprintf(stderr, "quick_scan: cannot make the image (mkfs.fat from dosfstools needed)\n");
        ::unlink(image.c_str());
        ::rmdir(pattern.c_str());
        return 1;
    }

    const std::string ddInput = "if=" + image;
    auto dd = [&] { return Run({"dd", ddInput, "of=/dev/null", "bs=1M", "status=none"}); };
    CFAT32FileSystem engine;
    int scanResult = 0;
    auto scan = [&] {
        scanResult = engine.QuickScan(const_cast<char*>(image.c_str()), &Receiver);
        return scanResult == rc::kOk;
    };
    dd(); // warms the page cache, so both sides read from memory

    double bestRead = 1e30, bestScan = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        bestRead = std::min(bestRead, Seconds(dd));
        bestScan = std::min(bestScan, Seconds(scan));
    }
    ::unlink(image.c_str());
    ::rmdir(pattern.c_str());

    const double mb = double(kImageBytes) / 1e6;
    const double readRate = mb / bestRead, scanRate = mb / bestScan;
    std::printf("image            1 GiB FAT32, 4 KiB clusters, %u records in lost folders\n", g_records);
    std::printf("dd bs=1M         %8.1f MB/s\n", readRate);
    std::printf("quick scan       %8.1f MB/s\n", scanRate);
    std::printf("quick scan / dd  %8.2f\n", scanRate / readRate);
    return 0;
}
