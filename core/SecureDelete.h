// The pure rules of the secure delete: the plan of writes and syncs that overwrites a file, and the names
// of its renamings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace securedelete {

inline constexpr size_t kPieceBytes = 64 * 1024;
// One random byte value, its complement, random bytes: each overwrites the whole file in turn.
inline constexpr int kPatterns = 3;
inline constexpr int kRenamings = 10;

struct Step {
    enum Kind { kWrite, kSync } kind = kWrite;
    int pattern = 0;     // 0 to kPatterns - 1
    uint64_t offset = 0; // of a write
    size_t length = 0;   // of a write, 1 to kPieceBytes
};

// The steps that overwrite a file of `size` bytes: for each pattern, writes of up to kPieceBytes over
// every byte in order, then a sync, so each pattern reaches the disk before the next one is written.
// Stops at the first step that `take` answers false for; true when every step was taken.
bool ForEachStep(uint64_t size, const std::function<bool(const Step&)>& take);

// The name of renaming `round` (0 for the first): every character but "." becomes a letter, upper and
// lower case in turn, "A"/"a" in round 0 up to "J"/"j" in round 9.
std::string RenamedName(const std::string& name, int round);

} // namespace securedelete
