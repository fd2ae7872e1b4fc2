// HFS header images.
#include "HfsImageBuilder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

void PutBe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The fields of a volume header the readers use: signature (0), version (2), block size (40), total
// blocks (44), free blocks (48).
std::vector<uint8_t> PlusHeaderBytes(const HfsPlusHeader& h) {
    std::vector<uint8_t> b(512, 0);
    PutBe16(b, 0, h.signature);
    PutBe16(b, 2, h.signature == 0x4858 ? 5 : 4);
    PutBe32(b, 40, h.blockSize);
    PutBe32(b, 44, h.totalBlocks);
    PutBe32(b, 48, h.totalBlocks / 2);
    return b;
}

// A master directory block: signature (0), block count (18), block size (20), first block (28), embedded
// signature (124) and extent (126, 128).
std::vector<uint8_t> WrapperBytes(const HfsWrapper& w) {
    std::vector<uint8_t> b(512, 0);
    PutBe16(b, 0, w.signature);
    PutBe16(b, 18, w.blockCount);
    PutBe32(b, 20, w.allocationBlockSize);
    PutBe16(b, 28, w.firstAllocationBlock);
    PutBe16(b, 124, w.embeddedSignature);
    PutBe16(b, 126, w.embeddedStartBlock);
    PutBe16(b, 128, w.embeddedBlockCount);
    return b;
}

} // namespace

HfsImageBuilder& HfsImageBuilder::PlusVolume(const HfsPlusHeader& header) {
    pieces_.emplace_back(1024, PlusHeaderBytes(header));
    return *this;
}

HfsImageBuilder& HfsImageBuilder::WrappedPlusVolume(const HfsWrapper& wrapper,
                                                    const HfsPlusHeader& embedded) {
    pieces_.emplace_back(1024, WrapperBytes(wrapper));
    pieces_.emplace_back(EmbeddedHeaderOffset(wrapper), PlusHeaderBytes(embedded));
    return *this;
}

HfsImageBuilder& HfsImageBuilder::Bytes(uint64_t offset, std::span<const uint8_t> bytes) {
    pieces_.emplace_back(offset, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return *this;
}

uint64_t HfsImageBuilder::EmbeddedHeaderOffset(const HfsWrapper& w) {
    return (uint64_t(w.firstAllocationBlock) +
            uint64_t(w.embeddedStartBlock) * (w.allocationBlockSize / 512) + 2) *
           512;
}

void HfsImageBuilder::Build(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    bool ok = ::ftruncate(fd, static_cast<off_t>(sizeBytes_)) == 0;
    for (const auto& [offset, bytes] : pieces_)
        ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

ToolResult HfsImageBuilder::FormatHfs(const std::string& path, uint64_t sizeBytes, const std::string& label) {
    HfsImageBuilder(sizeBytes).Build(path);
    // hformat keeps its idea of the current volume in $HOME/.hcwd: give it the image's folder.
    const std::string home = std::filesystem::path(path).parent_path().string();
    return RunTool({"hformat", "-l", label, path}, EnvironmentWith({"HOME=" + home}));
}

} // namespace testsupport
