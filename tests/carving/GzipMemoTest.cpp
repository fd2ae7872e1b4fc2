// The gzip sizer's chain memo and its scan budget, at 512- and 4096-byte sectors.
// - Over crafted chains of members (one sector each, over sector ends, broken ones, a bare magic, cut by the
//   medium's end, high-ratio ones, seeded mixes), every sector through both gzip checkers and through the
//   sizer under a smaller input limit and smaller budgets gives the same lengths, the same stream steps and
//   the same sector read last with the memo on as with it off, and decodes fewer members.
// - A flood of chained members longer than the input cap decodes each member about twice in all and holds
//   no more ends than the sectors one cap reaches.
// - A flood of members that each decode a thousand times their size spends the scan's inflate budget
//   (lowered here), no more than one inflate call past it, and every candidate from then on is sized by the
//   zero-pair rule without any decoding.
#include "CarvingFixture.h"
#include "GeneratedSamples.h"
#include "GzipFixtures.h"

#include "checkers/Checkers.h"
#include "checkers/gzip_members.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using carving::CarvingState;
using carvingtest::Append;
using carvingtest::CarvingImage;
using carvingtest::SizedGzipMember;

constexpr uint64_t kCap = 4000000; // the gzip rows' input cap

// How a sector is offered: through a checker, or to the sizer alone with its own limit and budget.
struct Probe {
    const char* what;
    uint32_t (*checker)(CarvingState&, _ULARGE_INTEGER) = nullptr;
    uint64_t limit = kCap; // for the sizer, in bytes, or in sectors when below kSectorLimits
    uint64_t budget = carving::kGzipDecodedBudget;
};

constexpr uint64_t kSectorLimits = 16;
constexpr uint64_t kInsideASector = 0; // five and a half sectors and 7 bytes

const Probe kProbes[] = {
    {"GZ", carving::Check_Gz},
    {"GZIP", carving::Check_Gzip},
    // A member that ends there leaves no room for the next one's magic: the last read is its own.
    {"sizer, a limit at a sector end", nullptr, 6},
    {"sizer"},
    {"sizer, a limit inside a sector", nullptr, kInsideASector},
    {"sizer, 3,000-byte budget", nullptr, kCap, 3000},
    {"sizer, 40,000-byte budget", nullptr, kCap, 40000},
    {"sizer, 2 MiB budget", nullptr, kCap, 2 << 20},
};

struct Outcome {
    uint32_t length;
    uint64_t present;    // PresentSectorNo step
    uint64_t lastSector; // Nm_Sector's remembered sector afterwards
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "length " << o.length << ", step " << o.present << ", last sector " << o.lastSector;
}

struct Stream {
    std::vector<Outcome> outcomes;
    uint64_t inflated = 0; // members handed to zlib
};

// Every sector in [0, count) through every probe, in the scan's order.
Stream RunStream(CarvingImage& image, bool memo, uint64_t count) {
    CarvingState& state = image.State();
    state.gzipMemo.Clear();
    state.gzipMemo.enabled = memo;
    state.gzipScanBudget.Restart();
    state.gzipScanBudget.allowance = UINT64_MAX; // the decoding without the memo must not run out of it
    state.GzipMembersInflated = 0;
    state.PresentSectorNo = 0;
    const uint32_t bps = image.BytesPerSector();
    Stream stream;
    for (uint64_t s = 0; s < count; ++s) {
        for (const Probe& probe : kProbes) {
            const uint64_t before = state.PresentSectorNo;
            const uint64_t limit = probe.limit == kInsideASector ? 5 * bps + bps / 2 + 7
                                   : probe.limit < kSectorLimits ? probe.limit * bps
                                                                 : probe.limit;
            const uint32_t length =
                probe.checker ? probe.checker(state, MakeULarge(s))
                              : carving::GzipMembersLength(state, MakeULarge(s), limit, probe.budget);
            stream.outcomes.push_back(
                {length, state.PresentSectorNo - before, state.Nm_Sector.m_LastSector.QuadPart});
        }
    }
    stream.inflated = state.GzipMembersInflated;
    return stream;
}

// A chain of members laid out sector by sector; each group of members fills whole sectors, so the first
// member of every group begins at a sector start and is a candidate.
class ChainBuilder {
public:
    ChainBuilder(uint32_t bytesPerSector, uint32_t seed) : bps_(bytesPerSector), gen_(seed) {}

    // `members` members of varying sizes filling `sectors` sectors; stored ones (their data runs over the
    // sector ends) and deflated ones, padded by their name, in turn.
    void Group(uint32_t sectors, uint32_t members) {
        uint64_t left = uint64_t(sectors) * bps_;
        for (uint32_t i = 0; i < members; ++i) {
            const uint64_t rest = members - i - 1;
            const uint64_t most = left - rest * kSmallest;
            const uint64_t size = rest == 0 ? left : kSmallest + gen_() % (most - kSmallest + 1);
            Member(size, count_ % 2 == 1);
            left -= size;
        }
    }

    // One member of `size` bytes; stored (its data decodes to about its size) or deflated.
    void Member(uint64_t size, bool stored) {
        const std::string unit = "member " + std::to_string(count_++) + " of the chain\n";
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(unit.data()), unit.size());
        Append(bytes_, stored ? SizedGzipMember(bytes, size - 40, size, 0)
                              : SizedGzipMember(bytes, 40 + gen_() % 6000, size));
        starts_.push_back(bytes_.size() - size);
    }

    // `members` one-sector members that each decode a thousand times their size.
    void HighRatio(uint64_t members) {
        uint64_t decodedEach = 0;
        Append(bytes_, carvingtest::HighRatioFlood(bps_, members, decodedEach));
    }

    // Spoils the last member: its CRC-32, or its first deflate block (its type bits say "reserved").
    void BreakCrc() { bytes_[bytes_.size() - 8] ^= 0x01; }
    void BreakDeflate() {
        size_t at = starts_.back() + 10;
        while (bytes_[at] != 0)
            ++at; // the end of the name
        bytes_[at + 1] = 0xFF;
    }

    // Bytes to the end of the sector: the magic alone, or data that begins no member.
    void BareMagic() { Fill(carvingtest::Hex("1F 8B 08")); }
    void Junk() { Fill({}); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    uint32_t BytesPerSector() const { return bps_; }

private:
    static constexpr uint64_t kSmallest = 120; // a deflated member with a short name fits

    void Fill(std::vector<uint8_t> head) {
        const size_t room = bps_ - bytes_.size() % bps_;
        const std::vector<uint8_t> other = carvingtest::OtherData(room);
        head.insert(head.end(), other.begin() + std::ptrdiff_t(std::min(head.size(), other.size())),
                    other.end());
        head.resize(room);
        Append(bytes_, head);
    }

    uint32_t bps_;
    std::mt19937 gen_;
    std::vector<uint8_t> bytes_;
    std::vector<size_t> starts_;
    int count_ = 0;
};

struct Row {
    const char* name;
    std::function<void(ChainBuilder&)> build;
    int cutLastSectors = 0; // the medium ends this many sectors before the chain does
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const std::pair<uint32_t, uint32_t> kGroups[] = {{1, 3}, {2, 2}, {3, 4}, {1, 1}, {2, 5}, {4, 3}};

const Row kRows[] = {
    {"OneSectorMembers",
     [](ChainBuilder& c) {
         for (int i = 0; i < 40; ++i)
             c.Group(1, 1);
         c.Junk();
     }},
    {"MembersOverSectorEnds",
     [](ChainBuilder& c) {
         for (int round = 0; round < 4; ++round)
             for (auto [sectors, members] : kGroups)
                 c.Group(sectors, members);
         c.Junk();
     }},
    {"BrokenMembersInAChain",
     [](ChainBuilder& c) {
         for (int round = 0; round < 3; ++round) {
             for (auto [sectors, members] : kGroups)
                 c.Group(sectors, members);
             c.BreakCrc(); // the last member of a group: a later member of its candidates
             c.Group(2, 2);
             c.Group(1, 1);
             c.BreakDeflate(); // a member that begins a sector: a first member too
             c.Group(3, 2);
             c.BareMagic();
             c.Group(2, 3);
             // Its output passes the smaller budgets sectors before its bad trailer is read.
             for (uint32_t size : {8u * 512, 6 * c.BytesPerSector()}) {
                 c.Member(size, true);
                 c.BreakCrc();
                 c.Group(1, 2);
             }
         }
         c.Junk();
     }},
    {"ChainCutByTheMediumEnd",
     [](ChainBuilder& c) {
         for (auto [sectors, members] : kGroups)
             c.Group(sectors, members);
         c.Group(5, 1);
     },
     3},
    {"HighRatioMembers",
     [](ChainBuilder& c) {
         c.HighRatio(4);
         c.Group(2, 3);
         c.HighRatio(3);
         c.Junk();
     }},
    {"SeededMix",
     [](ChainBuilder& c) {
         std::mt19937 gen(17);
         for (int i = 0; i < 45; ++i) {
             c.Group(1 + gen() % 4, 1 + gen() % 4);
             switch (gen() % 8) {
             case 0:
                 c.BreakCrc();
                 break;
             case 1:
                 c.BreakDeflate();
                 break;
             case 2:
                 c.BareMagic();
                 break;
             case 3:
                 c.Junk();
                 break;
             default:
                 break;
             }
         }
     }},
};

class GzipMemoStream : public ::testing::TestWithParam<std::tuple<Row, uint32_t>> {};

TEST_P(GzipMemoStream, SameAnswersWithAndWithoutTheMemo) {
    const auto& [row, bps] = GetParam();
    ChainBuilder chain(bps, 5);
    row.build(chain);
    std::vector<uint8_t> bytes = chain.Bytes();
    ASSERT_EQ(0u, bytes.size() % bps);
    const uint64_t sectors = bytes.size() / bps - row.cutLastSectors;
    CarvingImage image(bps, sectors + (row.cutLastSectors ? 0 : 4));
    bytes.resize(sectors * bps);
    image.PlaceFile(0, bytes);

    const Stream off = RunStream(image, false, sectors);
    const Stream on = RunStream(image, true, sectors);
    ASSERT_EQ(off.outcomes.size(), on.outcomes.size());
    size_t decodedWhole = 0;
    for (size_t i = 0; i < off.outcomes.size(); ++i) {
        const Probe& probe = kProbes[i % std::size(kProbes)];
        EXPECT_EQ(off.outcomes[i], on.outcomes[i])
            << "sector " << i / std::size(kProbes) << ", " << probe.what << ": length "
            << off.outcomes[i].length << " vs " << on.outcomes[i].length << ", last sector "
            << off.outcomes[i].lastSector << " vs " << on.outcomes[i].lastSector;
        decodedWhole += !probe.checker && off.outcomes[i].length != 0;
    }
    EXPECT_GT(decodedWhole, sectors / 4); // the image holds chains the sizer takes
    EXPECT_LT(on.inflated, off.inflated);
}

INSTANTIATE_TEST_SUITE_P(Images, GzipMemoStream,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Values(512u, 4096u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_B" +
                                    std::to_string(std::get<1>(info.param));
                         });

class GzipFlood : public ::testing::TestWithParam<uint32_t> {};

// Chained members, four to a sector, over more than the input cap: each candidate takes what the memo holds
// and decodes the members of the one sector after it; the memo keeps one end per sector.
TEST_P(GzipFlood, ChainedMembersAreDecodedAboutOnceAndTheMemoStaysWithinOneCap) {
    const uint32_t bps = GetParam();
    constexpr uint32_t kPerSector = 4;
    const uint32_t size = bps / kPerSector;
    const uint64_t perCap = (bps + kCap) / bps; // sectors a "GZIP" candidate's input reaches
    const uint64_t sectors = perCap + 600;
    std::vector<std::vector<uint8_t>> distinct;
    for (int i = 0; i < 16; ++i) {
        const std::string unit = "flood member " + std::to_string(i) + "\n";
        distinct.push_back(SizedGzipMember(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(unit.data()), unit.size()), 3000,
            size));
    }
    const uint64_t members = sectors * kPerSector;
    std::vector<uint8_t> bytes;
    for (uint64_t i = 0; i < members; ++i)
        Append(bytes, distinct[i % distinct.size()]);
    CarvingImage image(bps, sectors);
    image.PlaceFile(0, bytes);
    CarvingState& state = image.State();

    size_t mostEnds = 0;
    for (uint64_t s = 0; s < sectors; ++s) {
        const uint64_t whole = std::min((sectors - s) * kPerSector, (bps + kCap) / size);
        ASSERT_EQ(whole * size, carving::Check_Gzip(state, MakeULarge(s))) << "sector " << s;
        mostEnds = std::max(mostEnds, state.gzipMemo.ends);
    }
    EXPECT_LE(state.GzipMembersInflated, 2 * members + perCap * kPerSector);
    EXPECT_LE(mostEnds, perCap + 2);
    EXPECT_FALSE(state.gzipScanBudget.exhausted);
}

// Members that each decode about a thousand times their size, chained: the first candidate decodes up to
// its own budget, each later one one member more, until the scan's budget is spent; from then on every
// candidate is sized by the zero-pair rule and nothing more is decoded.
TEST_P(GzipFlood, HighRatioMembersSpendTheScanBudgetThenTakeTheZeroPairRule) {
    const uint32_t bps = GetParam();
    uint64_t decodedEach = 0;
    carvingtest::HighRatioFlood(bps, 1, decodedEach);
    const uint64_t perCandidate = carving::kGzipDecodedBudget;
    const uint64_t taken = perCandidate / decodedEach; // members a candidate's own budget takes whole
    const uint64_t members = taken + 80;
    const std::vector<uint8_t> bytes = carvingtest::HighRatioFlood(bps, members, decodedEach);
    CarvingImage image(bps, members);
    image.PlaceFile(0, bytes);
    CarvingState& state = image.State();
    state.gzipScanBudget.allowance = perCandidate + 24 * decodedEach;

    uint64_t switchAt = members, inflatedAtSwitch = 0;
    for (uint64_t s = 0; s < members; ++s) {
        const uint32_t length = carving::Check_Gzip(state, MakeULarge(s));
        if (switchAt == members && state.gzipScanBudget.exhausted) {
            switchAt = s;
            inflatedAtSwitch = state.GzipMembersInflated;
        }
        if (s < switchAt) {
            ASSERT_EQ(std::min(members - s, taken) * bps, length) << "sector " << s;
        } else {
            ASSERT_EQ(carvingtest::GzipRowRule(bytes, bps, s), length) << "sector " << s;
        }
    }
    ASSERT_LT(switchAt, members);
    EXPECT_GT(switchAt, 10u); // the memo spares the candidates after the first nearly all of their decode
    EXPECT_NE(std::min(members - switchAt, taken) * bps, carvingtest::GzipRowRule(bytes, bps, switchAt));
    // One inflate call (64 KiB of output, a sector of input) past the scan's limit at most.
    const uint64_t limit = state.gzipScanBudget.allowance + 64 * (switchAt + 1) * bps;
    EXPECT_LE(state.gzipScanBudget.spent, limit + 65536 + bps);
    EXPECT_LE(inflatedAtSwitch, taken + 1 + 2 * switchAt);
    EXPECT_EQ(inflatedAtSwitch, state.GzipMembersInflated) << "nothing is decoded after the switch";
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, GzipFlood, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
