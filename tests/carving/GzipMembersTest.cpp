// gzip files whose members do not all decode, at 512- and 4096-byte sectors: a broken first member (a bad
// CRC-32, a bad length, a member cut by the end of the medium, one that decodes past the decode budget)
// leaves the length to the zero-pair rule of its row, and a broken later member leaves it at the end of the
// last whole one.
#include "CarvingFixture.h"
#include "GeneratedSamples.h"
#include "GzipFixtures.h"

#include "checkers/Checkers.h"
#include "checkers/gzip_members.h"

#include "TempDir.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using carvingtest::Append;
using carvingtest::CarvingImage;
using carvingtest::Generated;
using carvingtest::GzipMember;
using carvingtest::SampleMaker;
using carvingtest::ZeroPairRule;

using Checker = uint32_t (*)(carving::CarvingState&, _ULARGE_INTEGER);

constexpr uint64_t kS = 5;

// Two gzip members of different text, with file names (a "GZIP" header) or without (a "GZ" header), each
// several sectors long.
struct Members {
    std::vector<uint8_t> first, second;
    std::string skipReason;
};

Members MakeMembers(bool named) {
    SampleMaker maker;
    Members m;
    std::string a, b;
    for (int i = 0; i < 6000; ++i) {
        a += "line " + std::to_string(i * 7919 % 10007) + " of the first member\n";
        b += "row " + std::to_string(i * 104729 % 7717) + " of the second\n";
    }
    maker.Write("a.txt", carvingtest::Bytes(a));
    maker.Write("b.txt", carvingtest::Bytes(b));
    const std::string flags = named ? "" : "-n ";
    for (auto [name, out] : {std::pair{"a.txt", &m.first}, std::pair{"b.txt", &m.second}}) {
        Generated g = maker.Run({"sh", "-c", "gzip " + flags + "-c \"$0\" > \"$0.gz\"", maker.Path(name)},
                                std::string(name) + ".gz");
        if (!g.Ok()) {
            m.skipReason = g.skipReason;
            return m;
        }
        *out = g.bytes;
    }
    return m;
}

// Text of `lines` lines that compresses a few times, as text does.
std::vector<uint8_t> Lines(std::string_view what, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::string(what) + " " + std::to_string(i * 7919 % 10007) + "\n";
    return carvingtest::Bytes(text);
}

// The trailer of a member: CRC-32 at size - 8, the length of the text at size - 4.
void Corrupt(std::vector<uint8_t>& member, size_t fromEnd) {
    member[member.size() - fromEnd] ^= 0x01;
}

class GzipMembersTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }

    // Carves `file` placed at S with other data behind it (the medium ends `sectorsAfter` sectors after
    // S when given) and also returns the zero-pair rule's answer for the same bytes.
    std::pair<uint32_t, uint64_t> Carve(const std::vector<uint8_t>& file, Checker checker,
                                        uint64_t sectorsAfter = 0) {
        const uint64_t sectors =
            sectorsAfter ? kS + sectorsAfter : carvingtest::SectorsFor(B(), kS, file.size() + B());
        CarvingImage image(B(), sectors);
        const uint64_t room = (sectors - kS) * B();
        std::vector<uint8_t> placed(file.begin(),
                                    file.begin() + std::ptrdiff_t(std::min<uint64_t>(file.size(), room)));
        carvingtest::PlaceFollowed(image, kS, placed, size_t(std::min<uint64_t>(B(), room - placed.size())));
        std::vector<uint8_t> medium = testsupport::ReadFileBytes(image.Path());
        medium.erase(medium.begin(), medium.begin() + std::ptrdiff_t(kS * B()));
        medium.resize(medium.size() + 2 * B(), 0); // a read past the image's end gives zero bytes
        // "GZIP": the first pair from S + 1, its offset counted from there plus B + 4; "GZ": the sixth from
        // S.
        const bool named = checker == carving::Check_Gzip;
        const uint64_t rule = named ? ZeroPairRule(medium, B(), 1, 4) : ZeroPairRule(medium, 0, 6, 0);
        return {checker(image.State(), MakeULarge(kS)), rule};
    }
};

TEST_P(GzipMembersTest, ABrokenFirstMemberIsSizedByTheZeroPairRule) {
    for (bool named : {false, true}) {
        Members m = MakeMembers(named);
        if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
        const Checker checker = named ? carving::Check_Gzip : carving::Check_Gz;
        ASSERT_EQ(named ? 0x08 : 0x00, m.first[3]);
        struct Row {
            const char* what;
            size_t corruptFromEnd; // 0: none
        };
        const Row rows[] = {{"a bad CRC-32", 8}, {"a bad length", 2}};
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(named ? "GZIP, " : "GZ, ") + row.what);
            std::vector<uint8_t> file = m.first;
            Corrupt(file, row.corruptFromEnd);
            Append(file, m.second);
            auto [length, rule] = Carve(file, checker);
            EXPECT_NE(0u, rule);
            EXPECT_EQ(rule, length);
        }
    }
}

TEST_P(GzipMembersTest, AFirstMemberCutByTheMediumEndIsSizedByTheZeroPairRule) {
    Members m = MakeMembers(false);
    if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
    const uint64_t sectorsAfter = (m.first.size() - 1) / B(); // the medium ends before the member does
    ASSERT_GT(sectorsAfter, 0u);
    auto [length, rule] = Carve(m.first, carving::Check_Gz, sectorsAfter);
    EXPECT_EQ(rule, length);
    EXPECT_LT(length, m.first.size());
}

TEST_P(GzipMembersTest, ABrokenLaterMemberEndsTheFileAfterTheLastWholeOne) {
    Members m = MakeMembers(false);
    if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
    struct Row {
        const char* what;
        std::vector<uint8_t> second;
        uint64_t sectorsAfter = 0; // the medium's end, counted from S; 0: room for everything
    };
    std::vector<uint8_t> badCrc = m.second, notDeflate = m.second;
    Corrupt(badCrc, 8);
    notDeflate[10] = 0xFF; // the first deflate block's type bits say "reserved"
    const Row rows[] = {
        {"a bad CRC-32", badCrc},
        {"data that is not deflate", notDeflate},
        {"cut by the medium's end", m.second, (m.first.size() + m.second.size() / 2) / B()},
        {"only its magic", carvingtest::Hex("1F 8B 08")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> file = m.first;
        Append(file, row.second);
        EXPECT_EQ(m.first.size(), Carve(file, carving::Check_Gz, row.sectorsAfter).first);
    }
}

// A budget of decoded bytes is shared by the members of one candidate: a member that decodes within what is
// left of it counts, one that needs a byte more does not.
TEST_P(GzipMembersTest, TheDecodeEndsWhenItsBudgetIsSpent) {
    const std::vector<uint8_t> a = Lines("first member", 9000), b = Lines("second member", 7000);
    const std::vector<uint8_t> first = GzipMember(a, a.size()), second = GzipMember(b, b.size());
    ASSERT_GT(first.size(), 2u * B()); // each member runs over sector ends
    ASSERT_GT(second.size(), 2u * B());
    std::vector<uint8_t> file = first;
    Append(file, second);
    struct Row {
        const char* what;
        uint64_t budget;
        uint64_t length;
    };
    const Row rows[] = {
        {"both members exactly", a.size() + b.size(), file.size()},
        {"one byte short of the second member", a.size() + b.size() - 1, first.size()},
        {"the first member exactly", a.size(), first.size()},
        {"one byte short of the first member", a.size() - 1, 0},
    };
    CarvingImage image(B(), carvingtest::SectorsFor(B(), kS, file.size()));
    carvingtest::PlaceFollowed(image, kS, file);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.length, carving::GzipMembersLength(image.State(), MakeULarge(kS), 4000000, row.budget));
    }
}

// A crafted member of zeros, about a thousand times smaller than what it decodes to and far inside the
// input the checkers read, decodes to one byte more than the budget: it is sized like a broken member.
TEST_P(GzipMembersTest, AMemberThatDecodesPastTheBudgetIsSizedByTheZeroPairRule) {
    const uint8_t zero[1] = {0};
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "GZIP" : "GZ");
        const std::vector<uint8_t> member = GzipMember(zero, carving::kGzipDecodedBudget + 1, named ? 10 : 0);
        ASSERT_LT(member.size() * 500, carving::kGzipDecodedBudget);
        auto [length, rule] = Carve(member, named ? carving::Check_Gzip : carving::Check_Gz);
        EXPECT_NE(0u, rule);
        EXPECT_EQ(rule, length);
        EXPECT_NE(member.size(), length);
    }
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, GzipMembersTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
