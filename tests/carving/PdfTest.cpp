// The PDF end search on crafted documents: the line end behind "%%EOF", a marker over a sector end, the
// declared length of a linearized file, incremental updates, and the default length without any end.
#include "CarvingFixture.h"
#include "GeneratedSamples.h"

#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using carving::CarvingState;
using carvingtest::CarvingImage;

constexpr uint64_t kS = 4;
constexpr uint32_t kB = 512;

uint32_t Carve(const std::string& text, uint32_t B = kB, uint64_t sectors = 64) {
    CarvingImage image(B, sectors);
    image.Place(kS, 0, text);
    image.Place(kS, text.size(), carvingtest::OtherData(2000));
    return carving::check_Pdfs(image.State(), MakeULarge(kS));
}

std::string Body(size_t bytes) {
    std::string s;
    while (s.size() < bytes)
        s += "% page content, nothing that ends a file\n";
    s.resize(bytes);
    return s;
}

const std::string kHead = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";

TEST(PdfSearch, LineEndBehindTheMarkerBelongsToTheFile) {
    struct Row {
        const char* what;
        std::string tail;
        size_t extra; // bytes of the tail that belong to the file after "%%EOF"
    };
    const Row rows[] = {
        {"LF", "\nother", 1},        {"CR LF", "\r\nother", 2},
        {"CR", "\rother", 1},        {"LF CR takes the LF only", "\n\rother", 1},
        {"no line end", "other", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string file = kHead + "%%EOF" + row.tail;
        EXPECT_EQ(kHead.size() + 5 + row.extra, Carve(file));
    }
}

TEST(PdfSearch, MarkerOverASectorEnd) {
    for (size_t inFirst : {1, 2, 3, 4}) {
        for (uint64_t sector : {0, 2}) {
            SCOPED_TRACE(testing::Message() << inFirst << " bytes in sector S + " << sector);
            uint64_t at = (sector + 1) * kB - inFirst;
            std::string file = kHead + Body(at - kHead.size()) + "%%EOF\n";
            ASSERT_EQ(at + 6, file.size());
            EXPECT_EQ(at + 6, Carve(file));
        }
    }
}

TEST(PdfSearch, WithoutAnEndTheDefaultLength) {
    for (uint32_t B : {512u, 4096u}) {
        SCOPED_TRACE(B);
        CarvingImage image(B, 40); // the search stops at the end of the medium; the length does not
        image.Place(kS, 0, kHead + Body(3000));
        CarvingState& st = image.State();
        st.PresentSectorNo = 100;
        EXPECT_EQ(B * 102401u, carving::check_Pdfs(st, MakeULarge(kS)));
        EXPECT_EQ(100 + 40 - kS - 1, st.PresentSectorNo);
    }
}

TEST(PdfSearch, HeaderAndMessage) {
    CarvingImage image(kB, 16);
    image.Place(kS, 0, "%PDX-1.4 %%EOF\n");
    EXPECT_EQ(0u, carving::check_Pdfs(image.State(), MakeULarge(kS)));
    ASSERT_EQ(1u, carvingtest::RecordedCalls().size());
    EXPECT_EQ(12u, carvingtest::RecordedCalls()[0].fourth);
}

// A linearized document: its first object declares the file's length, its first "%%EOF" ends only the
// first-page section.
std::string Linearized(uint64_t declared, size_t firstPage, size_t rest) {
    char length[16];
    std::snprintf(length, sizeof length, "%010llu", static_cast<unsigned long long>(declared));
    std::string s = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n7 0 obj\n<< /Linearized 1 /L " + std::string(length) +
                    " /H [ 520 130 ] /O 9 /E 1100 /N 1 /T 2000 >>\nendobj\n";
    s += Body(firstPage) + "trailer\n<< /Size 12 >>\nstartxref\n0\n%%EOF\n";
    s += Body(rest) + "startxref\n123\n%%EOF\n";
    return s;
}

TEST(PdfSearch, LinearizedFileEndsAtItsDeclaredLength) {
    // The declared length is only taken with an "%%EOF" ending within the 1,024 bytes before it.
    std::string exact = Linearized(Linearized(0, 400, 2500).size(), 400, 2500);
    EXPECT_EQ(exact.size(), Carve(exact));

    // Declared 1,024 bytes after the last "%%EOF" ends: still taken.
    std::string later = Linearized(exact.size() + 1024 - 1, 400, 2500);
    EXPECT_EQ(exact.size() + 1023, Carve(later));
    // 1,025 bytes after it: not taken; the first "%%EOF" and the update rule decide (the first-page
    // section is followed by body text, not by an update, so the first end stands).
    std::string far = Linearized(exact.size() + 1025, 400, 2500);
    EXPECT_EQ(far.find("%%EOF") + 6, Carve(far));
    // A length past the search: ignored.
    std::string huge = Linearized(9999999999, 400, 2500);
    EXPECT_EQ(huge.find("%%EOF") + 6, Carve(huge));
}

TEST(PdfSearch, LinearizedKeyOnlyCountsInTheFirstObject) {
    std::string s =
        "%PDF-1.5\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< /Linearized 1 /L 3000 >>\nendobj\n";
    s += "%%EOF\n" + Body(2900);
    s.resize(2995);
    s += "%%EOF";
    EXPECT_EQ(s.find("%%EOF") + 6, Carve(s));
}

TEST(PdfSearch, IncrementalUpdatesMoveTheEnd) {
    const std::string first = kHead + "trailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n";
    const std::string update =
        "2 0 obj\n<< /Title (x) >>\nendobj\nxref\n0 1\ntrailer\n<< >>\nstartxref\n60\n%%EOF\n";
    const std::string xrefOnly =
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Prev 9 >>\nstartxref\n77\n%%EOF\r\n";
    struct Row {
        const char* what;
        std::string file;  // the document
        std::string after; // what follows it on the medium
    };
    const Row rows[] = {
        {"one update", first + update, ""},
        {"two updates, the second an xref section", first + update + xrefOnly, ""},
        {"blanks before the update", first + " \r\n\t" + update, ""},
        {"object numbers with two blanks", first + "12  0 obj\n<< >>\nendobj\n%%EOF\n", ""},
        {"data that is no update", first, "2 0 R is no object header"},
        {"an update that never ends", first, "3 0 obj\n<< /Title (cut) >>\nendobj\n"},
        {"no object keyword", first, "3 0 ob %%EOF\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.file.size(), Carve(row.file + row.after));
    }
}

TEST(PdfSearch, UpdatesStayWithinTheSearch) {
    // An update whose "%%EOF" lies past the 102,400 sectors after S does not count (B = 512: file offset
    // 52,429,312 and on).
    const std::string first = kHead + "%%EOF\n";
    CarvingImage image(kB, kS + 102410);
    image.Place(kS, 0, first + "5 0 obj\n");
    image.Place(kS, uint64_t(kB) * 102401, "%%EOF\n");
    EXPECT_EQ(first.size(), carving::check_Pdfs(image.State(), MakeULarge(kS)));
    // Beginning in the last byte of S + 102,400: inside.
    image.Place(kS, uint64_t(kB) * 102401 - 1, "%%EOF\n");
    EXPECT_EQ(uint64_t(kB) * 102401 - 1 + 6, carving::check_Pdfs(image.State(), MakeULarge(kS)));
}

} // namespace
