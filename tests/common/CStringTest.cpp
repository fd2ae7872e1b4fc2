// Tests of CStringA: edge cases of Mid/Find/Replace/TrimRight, copy-on-write, other modules' empty
// blocks, buffer reservation, long Format results, atomic sharing and the assertion line.
#include "CString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Takes the stored length, not the terminator, so bytes behind an embedded zero take part in the
// comparisons.
std::string Str(const CStringA& s) {
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// Appends by explicit count, so the text may hold zero bytes: std::string_view("ab\0cd", 5)
// arrives with all 5 of them, where a plain C string would end after 2.
CStringA Make(std::string_view text) {
    CStringA s;
    s.ConcatInPlace(static_cast<int>(text.size()), text.data());
    return s;
}

// ---- edge table: one row per edge ----

struct EdgeCase {
    const char* name;
    std::string_view input;
    // Runs the operation; returns its int result (0 where there is none) and leaves the text in out.
    std::function<int(CStringA& s, CStringA& out)> op;
    // Compared with out, not with s. The Find rows leave out untouched, so they expect the empty
    // text it starts with.
    std::string_view expectText;
    // What the lambda returns: a position for Find, a replacement count for Replace, the remaining
    // length for TrimRight.
    int expectResult;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

// Returns a fixed 0, so a Mid row is decided by its text alone.
int MidOf(CStringA& s, CStringA& out, int first, int count) {
    out = s.Mid(first, count);
    return 0;
}

// The first rows fix how Mid clamps. Mid(3, 10) of "abcde" has only 2 characters left and gives
// "de". Mid(-2, 3) raises the start to 0 but keeps the count at 3, so it gives "abc" and not just
// "a".
const EdgeCase kEdgeCases[] = {
    {"MidPastEndClipsCount", "abcde", [](CStringA& s, CStringA& o) { return MidOf(s, o, 3, 10); }, "de", 0},
    {"MidStartBeyondLength", "abcde", [](CStringA& s, CStringA& o) { return MidOf(s, o, 7, 2); }, "", 0},
    {"MidNegativeStart", "abcde", [](CStringA& s, CStringA& o) { return MidOf(s, o, -2, 3); }, "abc", 0},
    {"MidNegativeCount", "abcde", [](CStringA& s, CStringA& o) { return MidOf(s, o, 1, -4); }, "", 0},
    {"MidHugeCountNoOverflow", "abcde", [](CStringA& s, CStringA& o) { return MidOf(s, o, 2, INT32_MAX); },
     "cde", 0},
    {"MidRestNegative", "abcde",
     [](CStringA& s, CStringA& o) {
         o = s.Mid(-1);
         return 0;
     },
     "abcde", 0},
    {"MidRestAtEnd", "abcde",
     [](CStringA& s, CStringA& o) {
         o = s.Mid(5);
         return 0;
     },
     "", 0},
    {"MidRestMinInt", "abcde",
     [](CStringA& s, CStringA& o) {
         // The start has to be clamped before it is subtracted from the length, because 5 -
         // INT32_MIN does not fit an int.
         o = s.Mid(INT32_MIN);
         return 0;
     },
     "abcde", 0},
    {"FindLetterAtLength", "abcde", [](CStringA& s, CStringA&) { return s.Find("e", 5); }, "", -1},
    {"FindEmptyAtLength", "abcde", [](CStringA& s, CStringA&) { return s.Find("", 5); }, "", 5},
    {"FindEmptyBeyondLength", "abcde", [](CStringA& s, CStringA&) { return s.Find("", 6); }, "", -1},
    {"FindFromStart", "abcabc", [](CStringA& s, CStringA&) { return s.Find("ca"); }, "", 2},
    {"FindAfterStart", "abcabc", [](CStringA& s, CStringA&) { return s.Find("ab", 1); }, "", 3},
    {"FindStopsAtNul", std::string_view("ab\0cd", 5), [](CStringA& s, CStringA&) { return s.Find("cd"); }, "",
     -1},
    {"ReplaceDoubling", "aaa",
     [](CStringA& s, CStringA& o) {
         // The search has to go on behind the inserted text. Resuming inside "aa" would find a new
         // hit each time and not end. Three hits add one character each: 3 + 3 = 6.
         const int n = s.Replace("a", "aa");
         o = s;
         return n;
     },
     "aaaaaa", 3},
    {"ReplaceNullNewRemoves", "xaxbx",
     [](CStringA& s, CStringA& o) {
         // A null replacement counts as empty text, so each hit is removed: 5 characters less 3
         // hits leave "ab".
         const int n = s.Replace("x", nullptr);
         o = s;
         return n;
     },
     "ab", 3},
    {"ReplaceNoOverlap", "aaaa",
     [](CStringA& s, CStringA& o) {
         // Hits are taken from the left without overlap, at 0 and 2, which makes 2 and not 3.
         const int n = s.Replace("aa", "b");
         o = s;
         return n;
     },
     "bb", 2},
    {"ReplaceEmptyOld", "abc",
     [](CStringA& s, CStringA& o) {
         // Empty search text counts as no hit at all, although Find reports a position for it.
         const int n = s.Replace("", "x");
         o = s;
         return n;
     },
     "abc", 0},
    {"ReplaceNullOld", "abc",
     [](CStringA& s, CStringA& o) {
         const int n = s.Replace(nullptr, "x");
         o = s;
         return n;
     },
     "abc", 0},
    {"ReplaceGrowsAcrossNul", std::string_view("ab\0ab", 5),
     [](CStringA& s, CStringA& o) {
         // Replace goes on behind an embedded zero, where Find stops. Both hits grow by 2, so 5
         // bytes become 9 and the zero stays between them.
         const int n = s.Replace("b", "xyz");
         o = s;
         return n;
     },
     std::string_view("axyz\0axyz", 9), 2},
    {"ReplaceShrinksAcrossNul", std::string_view("abb\0bb", 6),
     [](CStringA& s, CStringA& o) {
         // The shrinking counterpart: each hit loses one byte, 6 - 2 = 4, and the part behind the
         // zero moves up with it.
         const int n = s.Replace("bb", "c");
         o = s;
         return n;
     },
     std::string_view("ac\0c", 4), 2},
    {"TrimRightBlanks", "name    ",
     [](CStringA& s, CStringA& o) {
         s.TrimRight(" ");
         o = s;
         // Read from s after the trim, so the stored length must have dropped along with the text,
         // here from 8 to 4.
         return s.GetLength();
     },
     "name", 4},
    {"TrimRightNoTrailing", "na me",
     [](CStringA& s, CStringA& o) {
         s.TrimRight(" ");
         o = s;
         return s.GetLength();
     },
     "na me", 5},
    {"TrimRightEmptyText", "",
     [](CStringA& s, CStringA& o) {
         s.TrimRight(" ");
         o = s;
         return s.GetLength();
     },
     "", 0},
    {"TrimRightMixedSet", "dir/. /",
     [](CStringA& s, CStringA& o) {
         // The argument is a set of characters, not a suffix. From the right '/', ' ', '.' and '/'
         // go one by one, and trimming ends at 'r', the first character outside the set.
         s.TrimRight(" ./");
         o = s;
         return s.GetLength();
     },
     "dir", 3},
    {"FindCharMissing", "abc", [](CStringA& s, CStringA&) { return s.Find('x', 0); }, "", -1},
    {"FindCharAfterStart", "abc", [](CStringA& s, CStringA&) { return s.Find('c', 1); }, "", 2},
    {"FindCharStartAtLength", "abc", [](CStringA& s, CStringA&) { return s.Find('a', 3); }, "", -1},
    {"FindCharNegativeStartIsZero", "abc", [](CStringA& s, CStringA&) { return s.Find('a', -5); }, "", 0},
    {"FindCharPastEmbeddedNul", std::string_view("a\0c", 3),
     [](CStringA& s, CStringA&) { return s.Find('c', 0); }, "", 2},
    {"TrimRightCharRun", "a//",
     [](CStringA& s, CStringA& o) {
         // The row checks two things: out takes what the call returns, while the length comes from
         // s, which must have been trimmed itself.
         o = s.TrimRight('/');
         return s.GetLength();
     },
     "a", 1},
    {"TrimRightCharInside", "a/b",
     [](CStringA& s, CStringA& o) {
         o = s.TrimRight('/');
         return s.GetLength();
     },
     "a/b", 3},
    {"TrimRightCharEverything", "//",
     [](CStringA& s, CStringA& o) {
         o = s.TrimRight('/');
         return s.GetLength();
     },
     "", 0},
    {"RightBeyondLength", "abc",
     [](CStringA& s, CStringA& o) {
         o = s.Right(5);
         return 0;
     },
     "abc", 0},
    {"LeftBeyondLength", "abc",
     [](CStringA& s, CStringA& o) {
         o = s.Left(5);
         return 0;
     },
     "abc", 0},
    {"RightNegative", "abc",
     [](CStringA& s, CStringA& o) {
         o = s.Right(-1);
         return 0;
     },
     "", 0},
    {"LeftNegative", "abc",
     [](CStringA& s, CStringA& o) {
         o = s.Left(-1);
         return 0;
     },
     "", 0},
    {"RightPart", "abcde",
     [](CStringA& s, CStringA& o) {
         o = s.Right(2);
         return 0;
     },
     "de", 0},
    {"LeftPart", "abcde",
     [](CStringA& s, CStringA& o) {
         o = s.Left(2);
         return 0;
     },
     "ab", 0},
    {"PlusEmpty", "abc",
     [](CStringA& s, CStringA& o) {
         o = s + CStringA();
         // A 1 would mean that both strings use one block. The row expects 0, so adding an empty
         // string still gives a block of its own.
         return o.GetString() == s.GetString();
     },
     "abc", 0},
    {"PlusBoth", "ab",
     [](CStringA& s, CStringA& o) {
         o = s + CStringA("cd");
         return 0;
     },
     "abcd", 0},
    {"EmptyPrivate", "abc",
     [](CStringA& s, CStringA& o) {
         s.Empty();
         o = s;
         return s.GetLength();
     },
     "", 0},
};

// Holds no state. Each table row runs as a separate test with a new s and out, so rows cannot
// influence each other.
class CStringEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(CStringEdge, GivesExpectedResult) {
    const EdgeCase& c = GetParam();
    CStringA s = Make(c.input);
    CStringA out;
    // Has to come first, since the call is what fills out for the two checks below.
    EXPECT_EQ(c.op(s, out), c.expectResult);
    EXPECT_EQ(Str(out), std::string(c.expectText));
    // The terminator must sit exactly at the stored length. An operation that shortened only the
    // length would leave an old character here.
    EXPECT_EQ(out.GetString()[out.GetLength()], '\0');
}

// The row name becomes part of the test name, so googletest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CStringEdge, testing::ValuesIn(kEdgeCases),
                         [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// ---- sharing and copy-on-write ----

TEST(CStringSharing, AppendToSharedCopyLeavesOtherUnchanged) {
    CStringA a("abc");
    CStringA b(a);
    // Equal pointers show that the copy shares the block. This is an ASSERT because the counts
    // below mean nothing without sharing.
    ASSERT_EQ(a.GetString(), b.GetString());
    EXPECT_EQ(a.GetData()->nRefs, 2);

    b += "def";
    EXPECT_EQ(Str(a), "abc");
    EXPECT_EQ(Str(b), "abcdef");
    // The append moved b to a new block and gave back its reference, so the count of the old block
    // falls from 2 to 1.
    EXPECT_EQ(a.GetData()->nRefs, 1);
    EXPECT_EQ(b.GetData()->nRefs, 1);
}

TEST(CStringSharing, EveryWriterUnsharesFirst) {
    // The text "aBc" gives the first four writers something to change: a letter of each case, a
    // trailing 'c' and a 'B'. To cover another modifying method, add a row that really changes
    // this text.
    const std::vector<std::pair<const char*, std::function<void(CStringA&)>>> writers = {
        {"MakeUpper", [](CStringA& s) { s.MakeUpper(); }},
        {"MakeLower", [](CStringA& s) { s.MakeLower(); }},
        {"TrimRight", [](CStringA& s) { s.TrimRight("c"); }},
        {"Replace", [](CStringA& s) { s.Replace("B", "x"); }},
        {"GetBuffer", [](CStringA& s) { s.GetBuffer(1)[0] = 'z'; }},
        {"AssignText", [](CStringA& s) { s = "q"; }},
        {"AppendChar", [](CStringA& s) { s += 'c'; }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // A new pair for each writer, so a count spoilt by one row cannot carry over into the
        // next.
        CStringA a("aBc");
        CStringA b = a;
        write(b);
        EXPECT_EQ(Str(a), "aBc");
        EXPECT_NE(a.GetString(), b.GetString());
        // The reference of b must be given back exactly once. A 2 would be a leak, and anything
        // below 1 would leave a on a block that counts as unused.
        EXPECT_EQ(a.GetData()->nRefs, 1);
    }
}

TEST(CStringSharing, FailedReplaceDoesNotUnshare) {
    CStringA a("abc");
    CStringA b = a;
    EXPECT_EQ(b.Replace("", "x"), 0);
    EXPECT_EQ(b.Replace(nullptr, "x"), 0);
    // Valid search text without a hit. The search must therefore finish before a private copy is
    // made.
    EXPECT_EQ(b.Replace("z", "x"), 0);
    EXPECT_EQ(a.GetString(), b.GetString());
    EXPECT_EQ(a.GetData()->nRefs, 2);
}

TEST(CStringSharing, MidNeverSharesTheBlock) {
    CStringA a("abc");
    // Covers the whole text and still copies it, unlike the copy constructor, so changing the
    // result cannot touch a.
    CStringA whole = a.Mid(0);
    EXPECT_EQ(Str(whole), "abc");
    EXPECT_NE(whole.GetString(), a.GetString());
    EXPECT_EQ(a.GetData()->nRefs, 1);
}

TEST(CStringSharing, AppendOwnTextGrowsCorrectly) {
    CStringA s("ab");
    // The source is the block being replaced, so its text must be read before that block is
    // released.
    s += s;
    EXPECT_EQ(Str(s), "abab");
    // Reserves room so that the next append fits in place: 4 + 3 = 7 characters. Its source "bab"
    // then lies in the same block that is being written.
    s.GetBuffer(16);
    s += s.GetString() + 1;
    EXPECT_EQ(Str(s), "ababbab");
    // Source and target are the same string again: the last 5 of 7 characters become the whole
    // text. Releasing or overwriting the old text too early would damage the result.
    s = s.GetString() + 2;
    EXPECT_EQ(Str(s), "abbab");
}

TEST(CStringSharing, CountsStayExactAcrossThreads) {
    CStringA shared("shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                // Each round takes two more references and drops them at the end of the loop body.
                // With a count that is not atomic, lost updates would leave it off 1 or free the
                // block too early.
                CStringA copy(shared);
                CStringA assigned;
                assigned = copy;
            }
        });
    }
    // The joins must come before the checks: the count is exact only once no thread holds a copy
    // any more.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(shared.GetData()->nRefs, 1);
    EXPECT_EQ(Str(shared), "shared text");
}

// ---- empty blocks ----

bool NilIntact(const CStringNilBlockA& block) {
    // A count of -1 marks a block outside reference counting. A stray add or release would turn it
    // into 0 or -2, and a stray write would show in the lengths or the first character.
    return block.header.nRefs == -1 && block.header.nDataLength == 0 && block.header.nAllocLength == 0 &&
           block.chars[0] == '\0';
}

TEST(CStringEmpty, DefaultAndEmptyTextUseThisModulesBlock) {
    CStringA a;
    CStringA b("");
    // A null pointer counts as empty text. The cast names the constructor that is meant.
    CStringA c(static_cast<const char*>(nullptr));
    CStringA d("x");
    // Assigning empty text has to give up the block of "x" and return to the common empty block,
    // not keep a block of length 0.
    d = "";
    for (const CStringA* s : {&a, &b, &c, &d}) {
        EXPECT_EQ(s->GetString(), _atltmpPchNilA);
        EXPECT_TRUE(s->IsEmpty());
    }
    EXPECT_EQ(_atltmpDataNilA, &_rgInitDataA.header);
    EXPECT_EQ(_atltmpPchNilA, _rgInitDataA.chars);
}

TEST(CStringEmpty, GetBufferZeroOnEmptyAllocatesNothing) {
    CStringA s;
    // The returned pointer is the common empty block itself, so a caller that asked for 0
    // characters must not write through it.
    EXPECT_EQ(s.GetBuffer(0), _atltmpPchNilA);
    EXPECT_EQ(s.GetData(), _atltmpDataNilA);
    EXPECT_TRUE(NilIntact(_rgInitDataA));
}

TEST(CStringEmpty, GetBufferReservesRoomAndKeepsLength) {
    CStringA s("ab");
    char* p = s.GetBuffer(10);
    // Counts characters the block can hold, not characters in use. With 2 used and 10 reserved,
    // the six appended below bring it to 8 and need no new block.
    EXPECT_EQ(s.GetData()->nAllocLength, 10);
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_STREQ(p, "ab");
    const char* before = s.GetString();
    s += "cdefgh";
    EXPECT_EQ(s.GetString(), before); // appended in the reserved room
    EXPECT_EQ(Str(s), "abcdefgh");
}

// Stands for the empty block of another bundle: same layout, another address.
CStringNilBlockA g_foreignNil = {{-1, 0, 0}, {0, 0, 0, 0}};

// A string as another bundle's copy of the class builds it: its pointer aims at that bundle's block.
struct ForeignString {
    // Raw bytes instead of a CStringA member, because a member would be constructed onto this
    // module's block. The alignment is needed for the cast in str().
    alignas(CStringA) unsigned char storage[sizeof(CStringA)];
    ForeignString() {
        char* p = g_foreignNil.chars;
        // Writes the pointer value itself into the first bytes, which relies on the character
        // pointer being at the start of CStringA.
        std::memcpy(storage, &p, sizeof p);
    }
    // The string has no automatic end of life here, so whoever uses it must call its destructor
    // once.
    CStringA& str() { return *reinterpret_cast<CStringA*>(storage); }
};

struct ForeignOp {
    const char* name;
    std::function<void(CStringA&)> op;
    bool writes; // a write or release moves the string off the foreign block
};

TEST(CStringEmpty, ForeignEmptyBlockIsNeverSharedWrittenOrFreed) {
    const ForeignOp ops[] = {
        {"CopyConstruct",
         [](CStringA& f) {
             CStringA copy(f);
             EXPECT_EQ(copy.GetString(), _atltmpPchNilA);
         },
         false},
        {"AssignToEmpty",
         [](CStringA& f) {
             // Both strings are empty but sit on different blocks. The target must stay on its own
             // and not take over an address that belongs to another bundle.
             CStringA target;
             target = f;
             EXPECT_EQ(target.GetString(), _atltmpPchNilA);
         },
         false},
        {"AssignToText",
         [](CStringA& f) {
             // Here the target also has a real block to give up before it becomes empty.
             CStringA target("abc");
             target = f;
             EXPECT_EQ(target.GetString(), _atltmpPchNilA);
         },
         false},
        {"ReplaceWithoutHit", [](CStringA& f) { EXPECT_EQ(f.Replace("a", "b"), 0); }, false},
        {"DestroyOnly", [](CStringA&) {}, false},
        {"AssignFromString",
         [](CStringA& f) {
             CStringA src("abc");
             f = src;
             EXPECT_EQ(Str(f), "abc");
         },
         true},
        {"AssignEmptyText", [](CStringA& f) { f = ""; }, true},
        {"AssignText", [](CStringA& f) { f = "abc"; }, true},
        {"AppendText", [](CStringA& f) { f += "abc"; }, true},
        {"GetBufferZero", [](CStringA& f) { EXPECT_EQ(f.GetBuffer(0), _atltmpPchNilA); }, true},
        {"GetBufferSome", [](CStringA& f) { f.GetBuffer(8)[0] = '\0'; }, true},
        {"MakeUpper", [](CStringA& f) { f.MakeUpper(); }, true},
        {"TrimRight", [](CStringA& f) { f.TrimRight(" "); }, true},
        {"Format", [](CStringA& f) { f.Format("%s", ""); }, true},
        {"Release", [](CStringA& f) { f.Release(); }, true},
    };
    for (const ForeignOp& row : ops) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, since the writing rows move the string off the foreign block.
        ForeignString foreign;
        CStringA& f = foreign.str();
        row.op(f);
        // Rows with writes set to false make no promise about where the string ends up, so nothing
        // is checked for them here.
        if (row.writes) {
            EXPECT_NE(f.GetData(), &g_foreignNil.header);
        }
        // In the DestroyOnly row the string still sits on the foreign block, so comparing with
        // this module's address is not enough to tell that a block must not be freed. After the
        // Release row the string must still be fit for this call.
        f.~CStringA();
        // Checked after the destructor, so a wrong release at the very end is noticed too.
        EXPECT_TRUE(NilIntact(g_foreignNil));
        EXPECT_TRUE(NilIntact(_rgInitDataA));
    }
}

// ---- Format ----

TEST(CStringFormat, LongResultIsNotTruncated) {
    // Gives a result of 3000 + 2 + 2 = 3004 characters, which a small fixed buffer would cut.
    const std::string big(3000, 'x');
    CStringA s;
    EXPECT_TRUE(s.Format("[%s]%d", big.c_str(), 42));
    EXPECT_EQ(Str(s), "[" + big + "]42");
}

TEST(CStringFormat, ArgumentMayBeOwnText) {
    CStringA s("ab");
    // The arguments point into the string being replaced, so the result must be complete before
    // the old text is overwritten or released.
    s.Format("%s-%s", s.GetString(), s.GetString());
    EXPECT_EQ(Str(s), "ab-ab");
    const std::string big(1500, 'y');
    // Repeats the case with a result of 3000 characters, so the path for long results has to
    // respect it as well.
    s = big.c_str();
    s.Format("%s%s", s.GetString(), s.GetString());
    EXPECT_EQ(Str(s), big + big);
}

TEST(CStringSharing, EmptyLeavesTheSharingStringIntact) {
    CStringA a("abc");
    CStringA b(a);
    ASSERT_EQ(a.GetString(), b.GetString());
    // Must only drop the reference of b. Writing a terminator into the shared block would empty a
    // as well.
    b.Empty();
    EXPECT_EQ(Str(a), "abc");
    EXPECT_EQ(1, a.GetData()->nRefs);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(_atltmpPchNilA, b.GetString()) << "emptied onto this module's empty block";
    CStringA empty;
    empty.Empty();
    EXPECT_EQ(_atltmpPchNilA, empty.GetString());
}

TEST(CStringSharing, TrimRightCharUnsharesEvenWhenNothingIsRemoved) {
    CStringA a("a/b");
    CStringA b(a);
    // Unlike Replace without a hit, this overload takes a private block before it knows whether
    // anything will go. A pointer taken from GetString earlier may not be the string's text
    // afterwards.
    b.TrimRight('/');
    EXPECT_NE(a.GetString(), b.GetString());
    EXPECT_EQ(1, a.GetData()->nRefs);
    EXPECT_EQ(Str(b), "a/b");
}

TEST(CStringConvert, IdentificationWordsBecomeText) {
    struct Row {
        const char* name;
        // Each word supplies two characters from its low 16 bits, the high byte first: 0x4142
        // gives 'A' and then 'B'.
        std::vector<uint32_t> words;
        // Both ends are inclusive, so 1 to 2 takes two words, and 1 to 0 takes none.
        int first, last;
        // Trailing blanks are dropped, but not the character at index 0: four blanks shrink to
        // one, while "CDE " becomes "CDE".
        std::string want;
    };
    const Row rows[] = {
        {"high byte first, blanks trimmed", {0x4142, 0x2020}, 0, 1, "AB"},
        {"only the low 16 bits", {0xFFFF4142}, 0, 0, "AB"},
        {"a range inside the words", {0x5858, 0x4344, 0x4520, 0x5858}, 1, 2, "CDE"},
        {"the first character stays", {0x2020, 0x2020}, 0, 1, " "},
        {"an empty range", {0x4142}, 1, 0, ""},
        {"a long range", std::vector<uint32_t>(300, 0x5859), 0, 299,
         [] {
             std::string xy;
             for (int i = 0; i < 300; ++i)
                 xy += "XY";
             return xy;
         }()},
    };
    for (const Row& r : rows) {
        std::vector<uint32_t> words = r.words;
        // Two characters per word and two spare bytes. The '#' filling shows how far the function
        // has written.
        std::string out(2 * words.size() + 2, '#');
        EXPECT_EQ(1, ConvertToString(out.data(), words.data(), r.first, r.last)) << r.name;
        EXPECT_EQ(r.want, out.substr(0, r.want.size())) << r.name;
        // The caller has to add a terminator before using the buffer as a C string. Trimmed blanks
        // must not remain in it either: after "AB" the next byte is still '#'.
        EXPECT_EQ('#', out[r.want.size()]) << r.name << ": no terminating zero";
    }
    char text[] = "id";
    // Hands back the very pointer it was given, without a conversion or a new buffer, despite its
    // name.
    EXPECT_EQ(text, returnCString2Wchar(text));
}

// ---- comparison ----

TEST(CStringCompare, EqualityUpToTerminator) {
    CStringA a("abc");
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(a == CStringA("abc"));
    EXPECT_TRUE(a != "abd");
    EXPECT_TRUE(CStringA() == static_cast<const char*>(nullptr));
    // A string of length 5 equals one of length 3, because the comparison ends at the zero.
    // Equality is therefore no proof of equal stored bytes.
    EXPECT_TRUE(Make(std::string_view("abc\0x", 5)) == a);
}

// ---- assertions ----

TEST(CStringDeathTest, AssertionWritesOneLineAndAborts) {
    // Runs the test program again for the child process instead of going on from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CStringA s("abc");
    // Anchored at both ends, so output before or after the line fails the test. Only the line
    // number is left open.
    EXPECT_DEATH(s.GetBuffer(-1), "^include/CString:[0-9]+: failed assertion `nMinBufLength >= 0'\n$");
    EXPECT_DEATH(s.Find(nullptr),
                 "^include/CString:[0-9]+: failed assertion `_IsValidString\\(lpszSub\\)'\n$");
}

} // namespace
