// The known-header data file: the shipped file's content, the refusals (magic, short file, missing file,
// unsafe extension), the zero byte that ends a text, and the list's life across loads and releases.
#include "carving/KnownHeaders.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using carving::CreateListofKnownHeaders;
using carving::FreeListOfHeaders;
using testsupport::TempDir;

// One record as the loader should deliver it. The stored lengths are not listed separately: the
// tests derive them from these values, strlen for the two texts and size() for the header bytes.
struct Expected {
    const char* extension;
    const char* description;
    // A vector and not a C string because header bytes may be zero: the first TIFF signature ends
    // in 0x00 and the second has one in the middle, so strlen would give 3 and 2 instead of 4.
    std::vector<uint8_t> header;
};

// In the order of the records in the file, since the tests match by position. The extension cannot
// serve as a key: TIFF stands twice, once for each byte order.
const Expected kShipped[9] = {
    {"BMP", "Windows bitmap file", {'B', 'M'}},
    {"JPEG", "JPEG file", {0xFF, 0xD8, 0xFF}},
    {"GIF", "GIF image", {'G', 'I', 'F'}},
    {"AVI", "RIFF AVI", {'R', 'I', 'F', 'F'}},
    {"EXE", "DOS program", {'M', 'Z'}},
    {"TIFF", "TIFF (II)", {0x49, 0x49, 0x2A, 0x00}},
    {"TIFF", "TIFF (MM)", {0x4D, 0x4D, 0x00, 0x2A}},
    {"OLE", "OLE2 compound", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}},
    {"PSD", "PSD file", {'8', 'B', 'P', 'S'}},
};

// Offsets of the texts and header bytes of each record in the file.
constexpr size_t kExtensionAt[9] = {20, 57, 86, 114, 142, 171, 201, 231, 268};
// Two bytes lie between the end of an extension and its description. For BMP, 20 + 3 + 2 = 25; for
// JPEG, 57 + 4 + 2 = 63.
constexpr size_t kDescriptionAt[9] = {25, 63, 91, 119, 147, 177, 207, 236, 273};
// Four bytes lie between description and header bytes, and seven between the header bytes and the
// next extension. For BMP, 25 + 19 + 4 = 48, then 48 + 2 + 7 = 57, where JPEG starts. A text of
// another length in the data file shifts every later offset in all three tables.
constexpr size_t kHeaderAt[9] = {48, 76, 104, 131, 162, 190, 220, 253, 285};

std::vector<uint8_t> ShippedBytes() {
    return testsupport::ReadFileBytes(carving::KnownHeadersPath());
}

class KnownHeadersTest : public ::testing::Test {
protected:
    // The release has to come before clear(): it works through the pointers held in the records,
    // and it leaves the records themselves in the list. It also runs when a test stopped at a
    // failed ASSERT.
    void TearDown() override {
        FreeListOfHeaders(headers);
        headers.clear();
    }

    // Each call loads into the same list, so a test that loops over cases also checks that nothing
    // of the previous case's records survives, whether the new load succeeds or is refused.
    uint32_t LoadBytes(const std::vector<uint8_t>& bytes) {
        return CreateListofKnownHeaders(headers, dir.WriteFile("QLHeaders.dat", bytes));
    }

    TempDir dir;
    std::list<_DatRecord> headers;
};

TEST_F(KnownHeadersTest, TheShippedFileGivesNineRecords) {
    ASSERT_FALSE(carving::KnownHeadersPath().empty());
    EXPECT_EQ(290u, ShippedBytes().size());
    ASSERT_EQ(0u, CreateListofKnownHeaders(headers));
    // Must stop the test on a mismatch, because the loop indexes the nine entries of kShipped by
    // the position in the list.
    ASSERT_EQ(9u, headers.size());
    int i = 0;
    for (const _DatRecord& r : headers) {
        SCOPED_TRACE(i + 1);
        const Expected& e = kShipped[i];
        EXPECT_STREQ(e.extension, r.szExtension);
        EXPECT_EQ(int16_t(std::strlen(e.extension)), r.nExtLength);
        EXPECT_STREQ(e.description, r.szDescription);
        EXPECT_EQ(int16_t(std::strlen(e.description)), r.nDescLength);
        EXPECT_EQ(0, r.nOffset);
        EXPECT_EQ(0, r.bFlag);
        // Fatal because the next lines read nHeaderLength bytes from pHeader and then one more; a
        // wrong length would take them outside the buffer.
        ASSERT_EQ(int16_t(e.header.size()), r.nHeaderLength);
        EXPECT_EQ(e.header, std::vector<uint8_t>(r.pHeader, r.pHeader + r.nHeaderLength));
        EXPECT_EQ(0, r.pHeader[r.nHeaderLength]); // zero-terminated like the texts
        ++i;
    }
}

// Checks the offset tables against the file without the loader. The tests that patch single bytes
// rely on these tables, so a shifted file fails here first.
TEST_F(KnownHeadersTest, TheFieldsLieAtTheirFixedOffsets) {
    std::vector<uint8_t> bytes = ShippedBytes();
    ASSERT_EQ(290u, bytes.size());
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i + 1);
        const Expected& e = kShipped[i];
        EXPECT_EQ(0, std::memcmp(&bytes[kExtensionAt[i]], e.extension, std::strlen(e.extension)));
        EXPECT_EQ(0, std::memcmp(&bytes[kDescriptionAt[i]], e.description, std::strlen(e.description)));
        EXPECT_EQ(0, std::memcmp(&bytes[kHeaderAt[i]], e.header.data(), e.header.size()));
    }
}

TEST_F(KnownHeadersTest, MagicAndLength) {
    const std::vector<uint8_t> good = ShippedBytes();
    ASSERT_EQ(290u, good.size());
    // Overwrites bytes in place and keeps the size at 290. The view of a literal excludes its
    // terminating zero, so "0" at 8 changes that one byte and leaves the zero at 9 alone.
    auto with = [&](size_t at, std::string_view text) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], text.data(), text.size());
        return b;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    auto longer = [&] {
        std::vector<uint8_t> b = good;
        b.resize(1000, 0xEE);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t result;
    };
    // The magic is ten bytes, nine characters and a zero, followed by four version bytes at 10 to
    // 13 that may hold anything. The cut at 136 is record 4's header end, 131 + 4, plus one byte.
    // The last record ends the same way: 285 + 4 + 1 = 290, so a file of 289 bytes is refused
    // although all its header bytes are there.
    const Case cases[] = {
        {"the shipped bytes", good, 0},
        {"other version digits", with(10, "9x y"), 0},
        {"bytes after the ninth record are ignored", longer(), 0},
        {"tenth magic byte not zero", with(9, "X"), 8},
        {"lower-case magic", with(0, "qldatver1"), 8},
        {"older magic", with(8, "0"), 8},
        {"only the nine magic characters", cut(9), 8},
        {"fewer than nine bytes", cut(5), 8},
        {"empty file", {}, 8},
        {"magic and version only", cut(14), 8},
        {"ends after record 4", cut(136), 8},
        {"one byte short", cut(289), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, LoadBytes(c.bytes));
        // All or nothing: a file that breaks off after four good records leaves none of them, and
        // the nine from the preceding accepted case are gone as well.
        EXPECT_EQ(c.result == 0 ? 9u : 0u, headers.size());
    }
}

// An unreadable path gives the same code 8 as malformed content, so a caller cannot tell the two
// apart by the result.
TEST_F(KnownHeadersTest, MissingFile) {
    EXPECT_EQ(8u, CreateListofKnownHeaders(headers, dir.Join("nothing-here.dat")));
    EXPECT_EQ(8u, CreateListofKnownHeaders(headers, ""));
    EXPECT_EQ(8u, CreateListofKnownHeaders(headers, dir.Path())); // a folder reads nothing
    EXPECT_TRUE(headers.empty());
}

TEST_F(KnownHeadersTest, MissingApplicationFile) {
    // Read before the variable is redirected, while the default location still holds the shipped
    // file.
    const std::vector<uint8_t> shipped = ShippedBytes();
    TempDir app;
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    std::string saved = getenv("QUENLO_APP_BUNDLE") ? getenv("QUENLO_APP_BUNDLE") : "";
    setenv("QUENLO_APP_BUNDLE", app.Path().c_str(), 1);
    // The same call fails here and succeeds once the file exists, so the location is looked up at
    // each load and not remembered. Both checks are non-fatal, as an early return would skip
    // restoring the variable for the tests that follow.
    EXPECT_EQ(8u, CreateListofKnownHeaders(headers));
    app.WriteFile("Contents/FileHeader/QLHeaders.dat", shipped);
    EXPECT_EQ(0u, CreateListofKnownHeaders(headers));
    if (saved.empty()) {
        unsetenv("QUENLO_APP_BUNDLE");
    } else {
        setenv("QUENLO_APP_BUNDLE", saved.c_str(), 1);
    }
}

TEST_F(KnownHeadersTest, ExtensionTexts) {
    const std::vector<uint8_t> good = ShippedBytes();
    ASSERT_EQ(290u, good.size());
    struct Case {
        const char* name;
        size_t record;         // 0-based
        std::string extension; // the record's whole fixed field
        uint32_t result;
        const char* text; // the loaded text when accepted
    };
    // Two dots in a row are refused, while a single dot or a blank passes. The texts with a zero
    // byte are built with an explicit length, since a plain literal would stop at the zero. The
    // literal with 0x7F is split because the following F would otherwise be read as another hex
    // digit.
    const Case cases[] = {
        {"slash", 0, "B/P", 8, nullptr},
        {"parent folder", 1, "..PG", 8, nullptr},
        {"dots inside", 3, "A..", 8, nullptr},
        {"control character", 4, "E\x01X", 8, nullptr},
        {"delete character", 5,
         "TI\x7F"
         "F",
         8, nullptr},
        {"not ASCII", 8, "\xC3\xA9S", 8, nullptr},
        {"a zero byte ends the text", 1, std::string("JP\0G", 4), 0, "JP"},
        {"what follows the zero byte is not part of the text", 0, std::string("B\0/", 3), 0, "B"},
        {"one dot", 7, "O.E", 0, "O.E"},
        {"a blank", 2, "G F", 0, "G F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = good;
        // The replacement must fill the field exactly: a shorter one would leave old characters
        // behind, a longer one would run into the bytes after the field.
        ASSERT_EQ(size_t(carving::kKnownHeaderLayout[c.record].extension), c.extension.size());
        std::memcpy(&b[kExtensionAt[c.record]], c.extension.data(), c.extension.size());
        ASSERT_EQ(c.result, LoadBytes(b));
        if (c.result != 0) {
            EXPECT_TRUE(headers.empty());
            continue;
        }
        auto it = headers.begin();
        std::advance(it, c.record);
        EXPECT_STREQ(c.text, it->szExtension);
        // For "JP", zero, "G" the text has two characters but the stored length stays 4.
        EXPECT_EQ(int16_t(c.extension.size()), it->nExtLength); // the whole field was consumed
        auto next = std::next(it);
        // The next record still reads correctly only if the loader advanced by the field's width
        // and not by the shortened text.
        if (next != headers.end()) {
            EXPECT_STREQ(kShipped[c.record + 1].extension, next->szExtension);
        }
    }
}

TEST_F(KnownHeadersTest, ADescriptionEndsAtItsZeroByte) {
    std::vector<uint8_t> b = ShippedBytes();
    ASSERT_EQ(290u, b.size());
    // Offset 25 + 7 = 32 is the blank after "Windows". The stored length remains the field's 19.
    b[kDescriptionAt[0] + 7] = 0; // "Windows" + zero
    ASSERT_EQ(0u, LoadBytes(b));
    EXPECT_STREQ("Windows", headers.front().szDescription);
    EXPECT_EQ(19, headers.front().nDescLength);
}

// A second load replaces the first; appending would give 18 records.
TEST_F(KnownHeadersTest, LoadingTwiceKeepsNineAndAFailedLoadLeavesNone) {
    ASSERT_EQ(0u, CreateListofKnownHeaders(headers));
    ASSERT_EQ(0u, CreateListofKnownHeaders(headers));
    EXPECT_EQ(9u, headers.size());
    EXPECT_EQ(8u, CreateListofKnownHeaders(headers, dir.Join("missing")));
    EXPECT_TRUE(headers.empty());
}

// Releasing empties the records but does not remove them. The null pointers are what make a
// repeated release harmless, and code that walks the list afterwards must expect them.
TEST_F(KnownHeadersTest, ReleaseLeavesTheRecordsWithoutBuffers) {
    ASSERT_EQ(0u, CreateListofKnownHeaders(headers));
    FreeListOfHeaders(headers);
    ASSERT_EQ(9u, headers.size());
    for (const _DatRecord& r : headers) {
        EXPECT_EQ(nullptr, r.szExtension);
        EXPECT_EQ(nullptr, r.szDescription);
        EXPECT_EQ(nullptr, r.pHeader);
    }
    FreeListOfHeaders(headers);                       // a second release does nothing
    ASSERT_EQ(0u, CreateListofKnownHeaders(headers)); // and the next load starts afresh
    EXPECT_EQ(9u, headers.size());
}

} // namespace
