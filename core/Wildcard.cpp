// The wildcard matchers. One pass with a single back-up point at the last "*": a later "*" makes the
// earlier ones irrelevant, so no pattern takes more than text x pattern steps.
#include "Wildcard.h"

#include <string>

namespace {

bool SameCharacter(char a, char b) {
    return ((static_cast<unsigned char>(a) ^ static_cast<unsigned char>(b)) & ~0x20u) == 0;
}

bool Matches(const char* text, const char* pattern) {
    const char* star = nullptr;   // the last "*" met in the pattern
    const char* resume = nullptr; // where the text resumes when the pattern backs up to it
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern && (*pattern == '?' || SameCharacter(*pattern, *text))) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool OnlyWildcards(const std::string& pattern) {
    return !pattern.empty() && pattern.find_first_not_of("*?") == std::string::npos;
}

} // namespace

int gu_IsMatch(const char* text, const char* pattern) {
    return Matches(text ? text : "", pattern ? pattern : "") ? 1 : 0;
}

int gu_ismatching(const char* pattern, const char* text) {
    std::string full = pattern ? pattern : "";
    if (OnlyWildcards(full)) full += '*';
    return gu_IsMatch(text, full.c_str());
}
