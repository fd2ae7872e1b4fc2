// hfs_scan_bench: the two halves of the HFS deep-scan benchmark that run.py drives.
//
//   hfs_scan_bench make-image <plan> <image>
//       Writes an HFS+ image with the tests' byte-level builder (volume header, allocation file, empty
//       extents and catalog B-trees) and then the plan's data. Plan lines:
//         volume <total blocks> <block size>
//         used <first block> <count>        blocks marked in use
//         file <block> <path>               the file's bytes from the block's first byte on
//         fill <block> <count> <seed>       pseudo-random bytes over the blocks
//   hfs_scan_bench scan <image> <output folder>
//       The deep scan through HFS.bundle as the core drives it (SectorScan), then the save of every carved
//       file (InitialisePlugInD, RecoverFromKnownCluster for each, DeInitializePlugIn). Prints one line of
//       timings and writes carved.tsv (name, start sector, size) into the output folder.
#include "Bundle.h"
#include "HfsImageBuilder.h"
#include "PluginTypes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Carved {
    std::string name;
    uint64_t start;
    uint32_t size;
};

struct Receiver {
    uint64_t steps = 0;
    bool finished = false;
    bool disconnected = false;
    std::vector<Carved> carved;
};
Receiver g_receiver;

void OnAdvScan(CStringA message, _ULARGE_INTEGER, uint32_t second, _ULARGE_INTEGER, uint32_t, uint32_t,
               std::vector<_AdvanvedScan>* carved) {
    const char* text = message.GetString();
    if (second == 1 && std::strcmp(text, "TOB_Q_L_SECTOR_SCAN_SET_STEP") == 0) {
        ++g_receiver.steps;
    } else if (std::strcmp(text, "finished adv Scan") == 0) {
        g_receiver.finished = true;
        for (const _AdvanvedScan& a : carved ? *carved : std::vector<_AdvanvedScan>{})
            g_receiver.carved.push_back({a.m_strName.GetString(), a.m_StartSector.QuadPart, a.m_dwSize});
    } else if (std::strcmp(text, "disconnected") == 0) {
        g_receiver.disconnected = true;
    }
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset) {
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, off_t(offset));
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

int MakeImage(const std::string& planPath, const std::string& imagePath) {
    std::ifstream plan(planPath);
    std::string line, kind;
    uint64_t blocks = 0, blockSize = 0;
    std::vector<std::string> data; // the file and fill lines, written once the volume stands
    std::optional<testsupport::HfsImageBuilder> builder;
    while (std::getline(plan, line)) {
        std::istringstream in(line);
        in >> kind;
        if (kind == "volume") {
            in >> blocks >> blockSize;
            builder.emplace(blocks * blockSize);
            builder->PlusVolume({0x482B, uint32_t(blockSize), uint32_t(blocks)});
        } else if (kind == "used" && builder) {
            uint64_t first = 0, count = 0;
            in >> first >> count;
            builder->MarkUsed(first, count);
        } else if (kind == "file" || kind == "fill") {
            data.push_back(line);
        }
    }
    if (!builder) {
        std::fprintf(stderr, "the plan has no volume line\n");
        return 2;
    }
    builder->Build(imagePath);
    const int fd = ::open(imagePath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::vector<uint8_t> buffer;
    for (const std::string& entry : data) {
        std::istringstream in(entry);
        uint64_t block = 0;
        in >> kind >> block;
        const uint64_t offset = builder->FirstSectorOfBlock(block) * 512;
        if (kind == "file") {
            std::string path;
            std::getline(in >> std::ws, path);
            std::ifstream file(path, std::ios::binary);
            buffer.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            if (!WriteAll(fd, buffer.data(), buffer.size(), offset)) return 1;
            continue;
        }
        uint64_t count = 0, seed = 0;
        in >> count >> seed;
        uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
        buffer.resize(size_t(blockSize));
        for (uint64_t b = 0; b < count; ++b) {
            for (size_t i = 0; i + 8 <= buffer.size(); i += 8) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                std::memcpy(buffer.data() + i, &state, 8);
            }
            if (!WriteAll(fd, buffer.data(), buffer.size(), offset + b * blockSize)) return 1;
        }
    }
    return ::close(fd) == 0 ? 0 : 1;
}

int Scan(const std::string& image, const std::string& output) {
    ::mkdir(output.c_str(), 0755);
    std::string app = QUENLO_APP_DIR;
    if (const char* seam = std::getenv("QUENLO_APP_BUNDLE")) app = seam;
    platform::BundleRef bundle = platform::LoadBundle(app + "/Contents/PlugIns/HFS.bundle");
    if (!bundle) return 2;
    PluginFunctions fn;
    BindPluginFunctions(fn, [bundle](const char* name) { return platform::BundleFunction(bundle, name); });
    if (const char* missing = FirstUnboundFunction(
            fn, {"SectorScan", "InitialisePlugInD", "RecoverFromKnownCluster", "DeInitializePlugIn"})) {
        std::fprintf(stderr, "the bundle lacks %s\n", missing);
        return 2;
    }
    char* path = const_cast<char*>(image.c_str());
    const auto scanStart = std::chrono::steady_clock::now();
    const int result = fn.SectorScan(path, &OnAdvScan);
    const double scanSeconds = Since(scanStart);

    const auto saveStart = std::chrono::steady_clock::now();
    uint64_t saved = 0, failed = 0, bytes = 0;
    if (fn.InitialisePlugInD(path, nullptr) != 0) return 1;
    for (const Carved& c : g_receiver.carved) {
        const std::string out = output + "/" + c.name;
        if (fn.RecoverFromKnownCluster(CStringA(out.c_str()), MakeULarge(0), 0, MakeULarge(c.start), 0,
                                       c.size) == 0) {
            ++saved;
            bytes += c.size;
        } else {
            ++failed;
        }
    }
    fn.DeInitializePlugIn();
    const double saveSeconds = Since(saveStart);

    if (std::FILE* list = std::fopen((output + "/carved.tsv").c_str(), "w")) {
        for (const Carved& c : g_receiver.carved)
            std::fprintf(list, "%s\t%llu\t%u\n", c.name.c_str(), (unsigned long long)c.start, c.size);
        std::fclose(list);
    }
    std::printf("result %d finished %d disconnected %d steps %llu carved %zu saved %llu failed %llu "
                "bytes_written %llu scan_seconds %.3f save_seconds %.3f\n",
                result, g_receiver.finished, g_receiver.disconnected, (unsigned long long)g_receiver.steps,
                g_receiver.carved.size(), (unsigned long long)saved, (unsigned long long)failed,
                (unsigned long long)bytes, scanSeconds, saveSeconds);
    return result == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "make-image") == 0) return MakeImage(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "scan") == 0) return Scan(argv[2], argv[3]);
    std::fprintf(stderr, "usage: hfs_scan_bench make-image <plan> <image>\n"
                         "       hfs_scan_bench scan <image> <output folder>\n");
    return 2;
}
