// wipe_bench: the core's wipe against dd, writing the same bytes.
//
//   wipe_bench [--work DIR]
//       formats a 1 GiB FAT32 image with 4 KiB clusters (mkfs.fat) in DIR (default: a fresh folder under the
//       working folder, which should lie on a disk, removed afterwards) and a copy of it; mounts the image
//       as /dev/sdz1 at /media/bench/CARD in a sysroot there; times QL_WipeDrive of that mount point
//       (Lintavel loaded by path, the build's application folder), then dd if=/dev/zero bs=4096
//       conv=notrunc,fdatasync over as many bytes of the copy; prints both rates in MB/s and their ratio
//       (goal: at least 0.5).
//
// Output is one "key=value" per line.
#include "CoreTypes.h"

#include "Bundle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char kMountPath[] = "/media/bench/CARD";
constexpr uint64_t kImageKiB = 1024 * 1024;

uint64_t g_range = 0;
uint64_t g_steps = 0;

void CountMessages(_Message1 message, _DataRecoverd*) {
    if (std::strcmp(message.m_pszName, "TOB_Q_L_SECTOR_SCAN_SET_RANGE") == 0) g_range = message.m_dwValue;
    if (std::strcmp(message.m_pszName, "TOB_Q_L_SECTOR_SCAN_SET_STEP") == 0) ++g_steps;
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A sysroot in which the image is the partition sdz1 of a removable disk, mounted at kMountPath, and "/"
// lies on another disk.
void MakeSysroot(const fs::path& root, const fs::path& image) {
    fs::create_directories(root / "dev");
    fs::create_hard_link(image, root / "dev/sdz1");
    fs::create_directories(root / ("." + std::string(kMountPath)));
    WriteText(root / "proc/self/mountinfo", "21 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                            "22 21 8:17 / /media/bench/CARD rw - vfat /dev/sdz1 rw\n");
    WriteText(root / "sys/block/sda/removable", "0\n");
    WriteText(root / "sys/block/sda/sda2/partition", "2\n");
    WriteText(root / "sys/block/sdz/removable", "1\n");
    WriteText(root / "sys/block/sdz/sdz1/partition", "1\n");
    fs::create_directories(root / "sys/dev/block");
    fs::create_directory_symlink("../../block/sda/sda2", root / "sys/dev/block/8:2");
    fs::create_directory_symlink("../../block/sdz/sdz1", root / "sys/dev/block/8:17");
    WriteText(root / "sys/block/sda/sda2/uevent", "DEVNAME=sda2\n");
    WriteText(root / "sys/block/sdz/sdz1/uevent", "DEVNAME=sdz1\n");
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    try {
        fs::path work;
        bool keep = false;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
                work = argv[++i];
                keep = true;
            }
        }
        if (work.empty()) work = fs::current_path() / ("wipe-bench-" + std::to_string(::getpid()));
        fs::create_directories(work);
        const fs::path image = work / "card.img", copy = work / "copy.img", root = work / "sysroot";
        fs::remove(image);
        fs::remove_all(root);
        Run("mkfs.fat -F 32 -S 512 -s 8 -C '" + image.string() + "' " + std::to_string(kImageKiB) +
            " >/dev/null");
        // Both files fully allocated, so the two writers overwrite blocks that exist.
        Run("cp --sparse=never '" + image.string() + "' '" + copy.string() + "' && cp --sparse=never '" +
            copy.string() + "' '" + image.string() + "'");
        MakeSysroot(root, image);
        setenv("QUENLO_SYSROOT", root.c_str(), 1);
        setenv("QUENLO_APP_BUNDLE", QUENLO_APP_DIR, 1);

        const std::string so =
            std::string(QUENLO_APP_DIR) + "/Contents/PlugIns/Lintavel.bundle/Contents/Linux/Lintavel.so";
        platform::BundleRef core = platform::LoadLibraryFile(so);
        if (!core) throw std::runtime_error("cannot load " + so);
        auto wipe = reinterpret_cast<coreapi::QL_WipeDriveFn>(platform::BundleFunction(core, "QL_WipeDrive"));
        if (!wipe) throw std::runtime_error("Lintavel lacks QL_WipeDrive");
        Run("sync");
        std::string mount = kMountPath;
        auto start = std::chrono::steady_clock::now();
        const int result = wipe(&CountMessages, mount.data(), nullptr);
        const double ours = Seconds(start);
        platform::UnloadBundle(core);
        if (result != 1 || g_range == 0 || g_steps != g_range)
            throw std::runtime_error("the wipe failed: " + std::to_string(result) + ", range " +
                                     std::to_string(g_range) + ", steps " + std::to_string(g_steps));
        const uint64_t bytes = g_range * 4096;

        Run("sync");
        start = std::chrono::steady_clock::now();
        Run("dd if=/dev/zero of='" + copy.string() + "' bs=4096 count=" + std::to_string(g_range) +
            " conv=notrunc,fdatasync status=none");
        const double dd = Seconds(start);

        const double oursRate = bytes / ours / 1e6, ddRate = bytes / dd / 1e6;
        std::printf(
            "bytes=%llu\nwrites=%llu\nours_seconds=%.3f\nours_mb_s=%.1f\ndd_seconds=%.3f\ndd_mb_s=%.1f\n"
            "ratio=%.2f\n",
            static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(g_range), ours, oursRate,
            dd, ddRate, oursRate / ddRate);
        if (!keep) fs::remove_all(work);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wipe_bench: %s\n", e.what());
        return 1;
    }
}
