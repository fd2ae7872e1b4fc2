// The checker table: one row per type text, exact look-up, and every built checker sending exactly the
// "CHECK_FILE" code its row names (or nothing) when it examines a candidate.
#include "checkers/registry.h"
#include "CarvingFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using carving::CheckerRow;
using carving::CheckerSetup;

// Walks the checker table to prove it consistent, then runs the checkers it points to against
// small images and compares the recorded callback calls with each row. The table is the only
// source of expectations, so a new row is covered without editing the loops. Type texts go into a
// set of std::string, which compares contents, so two rows with equal text fail even if their
// pointers differ.
TEST(RegistryTest, EachTypeTextHasOneRow) {
    std::set<std::string> seen;
    for (const CheckerRow& row : carving::CheckerTable()) {
        EXPECT_TRUE(seen.insert(row.typeText).second) << row.typeText;
        // A row with byLimit must be set up as kByteLimit, and one with only bySector must not be.
        EXPECT_EQ(row.setup == CheckerSetup::kByteLimit, row.bySector == nullptr || row.byLimit != nullptr)
            << row.typeText;
    }
}

TEST(RegistryTest, LookUpIsExact) {
    ASSERT_NE(nullptr, carving::FindChecker("DWG"));
    EXPECT_STREQ("DWG", carving::FindChecker("DWG")->typeText);
    EXPECT_EQ(163, carving::FindChecker("DWG")->checkFileCode);
    EXPECT_EQ(nullptr, carving::FindChecker("dwg"));
    EXPECT_EQ(nullptr, carving::FindChecker("DWG "));
    EXPECT_NE(nullptr, carving::FindChecker("3GPP"));
    // One text is a prefix of the other, so a prefix match could return the same row for both.
    EXPECT_STRNE(carving::FindChecker("3GPP")->typeText, carving::FindChecker("3GPP2")->typeText);
    // Rules of their own in the finalisation, and record types outside the table.
    for (const char* text : {"J6I", "BMP", "AVI", "EXE", "DOC", ""})
        EXPECT_EQ(nullptr, carving::FindChecker(text)) << text;
}

TEST(RegistryTest, CheckersSendTheCodeOfTheirRow) {
    for (const CheckerRow& row : carving::CheckerTable()) {
        // Rows marked kOwnCodes have no single code to compare with, and rows without bySector
        // can't be called here.
        if (!row.bySector || row.checkFileCode == carving::kOwnCodes) continue;
        SCOPED_TRACE(row.typeText);
        carvingtest::CarvingImage image(512, 64);
        image.State().ulFileCount = 6;
        image.State().PresentSectorNo = 2;
        image.State().ByteRead = 512;
        image.State().g_uiDWGVer = 14; // as the recognition of a drawing leaves it
        row.bySector(image.State(), MakeULarge(2));
        const auto& calls = carvingtest::RecordedCalls();
        if (row.checkFileCode == carving::kNoMessage) {
            // The loop never clears the recorded calls itself, so this relies on the record being
            // empty when each row starts.
            EXPECT_TRUE(calls.empty());
            continue;
        }
        // Without this, a checker that sent nothing would pass, as the loop below would have no
        // calls to test.
        ASSERT_FALSE(calls.empty());
        for (const auto& call : calls) {
            EXPECT_EQ("CHECK_FILE", call.message);
            EXPECT_EQ(1u, call.first);
            // One more than the ulFileCount of 6 set above.
            EXPECT_EQ(7u, call.second);
            EXPECT_EQ(1u, call.third);
            EXPECT_EQ(uint32_t(row.checkFileCode), call.fourth);
            EXPECT_EQ(1u, call.fifth);
            EXPECT_FALSE(call.hasList);
        }
    }
}

TEST(RegistryTest, StubsRejectEverythingSilently) {
    carvingtest::CarvingImage image(512, 16);
    image.Place(1, 0, carvingtest::Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    for (const char* text : {"XLS", "DBC", "DXF", "EPX"}) {
        SCOPED_TRACE(text);
        const CheckerRow* row = carving::FindChecker(text);
        ASSERT_NE(nullptr, row);
        ASSERT_NE(nullptr, row->bySector);
        EXPECT_EQ(0u, row->bySector(image.State(), MakeULarge(1)));
    }
    const CheckerRow* ole = carving::FindChecker("OLE");
    ASSERT_NE(nullptr, ole);
    ASSERT_NE(nullptr, ole->byLimit);
    EXPECT_EQ(0u, ole->byLimit(image.State(), 100000));
    // Checked once at the end, so it covers all five checkers called above.
    EXPECT_TRUE(carvingtest::RecordedCalls().empty());
}

} // namespace
