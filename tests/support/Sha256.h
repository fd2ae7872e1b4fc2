// SHA-256, so tests can compare recovered files with their originals by digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace testsupport {

class Sha256 {
public:
    Sha256();
    void Update(std::span<const uint8_t> data);
    std::array<uint8_t, 32> Finish(); // the hasher is spent afterwards

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingBytes_ = 0;
    uint64_t totalBytes_ = 0;
};

std::string ToHex(std::span<const uint8_t> bytes);

// Lower-case hex digest of a buffer, or of a file's contents (throws std::runtime_error when it cannot be
// read).
std::string Sha256Hex(std::span<const uint8_t> data);
std::string Sha256HexOfFile(const std::string& path);

} // namespace testsupport
