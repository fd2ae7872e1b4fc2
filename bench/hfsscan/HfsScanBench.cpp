// hfs_scan_bench: the image writer of the HFS deep-scan benchmark that run.py drives (the scan and the
// saves run through bench/deepscan's quenlo_deepscan --bundle HFS).
//
//   hfs_scan_bench make-image <plan> <image>
//       Writes an HFS+ image with the tests' byte-level builder (volume header, allocation file, empty
//       extents and catalog B-trees) and then the plan's data. Plan lines:
//         volume <total blocks> <block size>
//         used <first block> <count>        blocks marked in use
//         file <block> <path>               the file's bytes from the block's first byte on
//         fill <block> <count> <seed>       pseudo-random bytes over the blocks
#include "HfsImageBuilder.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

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

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "make-image") == 0) return MakeImage(argv[2], argv[3]);
    std::fprintf(stderr, "usage: hfs_scan_bench make-image <plan> <image>\n");
    return 2;
}
