// The wildcard matchers of the scan filter: one table for both argument orders.
#include "Wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(Wildcard, MatchersTable) {
    const struct {
        const char* text;
        const char* pattern;
        int isMatch;    // gu_IsMatch(text, pattern)
        int isMatching; // gu_ismatching(pattern, text)
    } rows[] = {
        {"photo.jpg", "*", 1, 1},
        {"", "*", 1, 1},
        {"", "", 1, 1},
        {"a", "", 0, 0},
        {"photo.jpg", "*.jpg", 1, 1},
        {".jpg", "*.jpg", 1, 1}, // "*" over the empty run
        {"photo.jpeg", "*.jpg", 0, 0},
        {"photo.jpg", "p*o*.j?g", 1, 1},
        {"abcabd", "*abd", 1, 1}, // the star backs up over a false start
        {"abcabc", "*abd", 0, 0},
        {"ab", "a?", 1, 1},
        {"a", "a?", 0, 0}, // "?" takes exactly one character
        {"abc", "a?", 0, 0},
        {"ab", "?", 0, 1}, // only wildcards: the second matcher appends "*"
        {"", "?", 0, 0},
        {"abc", "??", 0, 1},
        {"abc", "*?*", 1, 1},
        {"a", "A", 1, 1}, // letters without regard to case
        {"PHOTO.JPG", "photo.jpg", 1, 1},
        {"[", "{", 1, 1}, // they too differ only in bit 0x20
        {"@", "`", 1, 1},
        {"a", "b", 0, 0},
        {"1", "2", 0, 0},
        {"\xE9", "\xC9", 1, 1},
        {nullptr, "*", 1, 1},
        {"a", nullptr, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text ? row.text : "(null)") + " / " +
                     (row.pattern ? row.pattern : "(null)"));
        EXPECT_EQ(row.isMatch, gu_IsMatch(row.text, row.pattern));
        EXPECT_EQ(row.isMatching, gu_ismatching(row.pattern, row.text));
    }
}

} // namespace
