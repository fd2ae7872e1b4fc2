// Seeded mutations of the seed volume: the kinds of damage a hostile or broken FAT volume shows (boot
// sector fields, FAT entries, directory entries, long-name slots, folder cycles, carved headers, a cut
// image), each drawn from a deterministic generator so that a seed always makes the same image.
#pragma once

#include "SeedVolume.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace robustness {

enum class Mutation {
    kBootField,         // one boot-sector field set to a hostile value
    kBootBytes,         // random bytes anywhere in the boot sector's fields
    kFatLoop,           // a chain that points back at itself or an earlier cluster
    kFatCrossLink,      // a chain that continues into another one
    kFatOutOfRange,     // a FAT entry beyond the volume, 1, or with the top bits set
    kFatBadMark,        // the bad-cluster mark in a chain
    kFatRandom,         // random values in random FAT entries
    kEntryAttributes,   // random attribute bytes on entries and slots
    kEntrySize,         // sizes such as 0xFFFFFFFF
    kEntryCluster,      // first clusters 0, 1 or beyond the volume
    kEntryName,         // names such as "..", "." or with '/' and control bytes
    kOrphanSlots,       // long-name slots without their entry, bad checksums, over-long names
    kFolderToSelf,      // a folder entry naming the folder it stands in, "." and ".." bent
    kFolderToAncestor,  // a folder entry naming an ancestor
    kDirectoryBytes,    // random bytes in a directory cluster
    kCarvedHeaderBytes, // random bytes in the header of a planted carved-type file
    kTruncate,          // the image file cut below what the boot sector claims
    kCount
};

const char* MutationName(Mutation kind);

// A small deterministic generator (SplitMix64): the same seed gives the same values on every platform.
class SeedRandom {
public:
    // The seed is mixed first: neighbouring seeds must not give shifted copies of one sequence.
    explicit SeedRandom(uint64_t seed) : state_(Mix(seed ^ 0x632BE59BD9B4E019ull)) {}

    uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
    // 0 to n - 1 (0 when n is 0).
    uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
    bool OneIn(uint64_t n) { return Below(n) == 0; }
    template <typename T> const T& Pick(const std::vector<T>& values) { return values[Below(values.size())]; }

private:
    static uint64_t Mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t state_;
};

// What one seed did: one line per change, and the length the image file is cut to, if any.
struct MutationPlan {
    std::vector<std::string> log;
    std::optional<uint64_t> truncateTo;

    std::string Describe() const;
};

// Applies the mutations of `seed` to `writer`, a copy of the seed volume's writer: first the kind
// seed % kCount, so that consecutive seeds cover every kind, then up to three kinds drawn at random from
// all but the two boot-sector kinds.
MutationPlan MutateForSeed(uint64_t seed, FatByteWriter& writer, const VolumeMap& map);

} // namespace robustness
