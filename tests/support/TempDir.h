// A temporary directory that lives as long as the object, plus small whole-file helpers for tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// mkdtemp under $TMPDIR (or /tmp); the whole tree is removed on destruction.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "quenlo-test-");
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + relative.
    std::string Join(std::string_view relative) const;
    // Writes `bytes` to Join(relative), creating missing parent folders; returns the full path.
    std::string WriteFile(std::string_view relative, std::span<const uint8_t> bytes) const;

private:
    void Remove() noexcept;

    std::string path_;
};

// Whole-file helpers; both throw std::runtime_error with the path and errno text on failure.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

} // namespace testsupport
