// The wildcard matchers of the scan filter: "*" matches any run of characters (the empty one too), "?"
// exactly one character, and two other characters match when they differ at most in the bit of value 0x20,
// so that letters match without regard to case. 1 on a match, else 0; a null text or pattern reads as "".
#pragma once

// Text first, then the pattern.
int gu_IsMatch(const char* text, const char* pattern);

// Pattern first, then the text. A pattern made only of "*" and "?" (and at least one of them) gets one more
// "*" appended first, so "?" takes any text of one character or more.
int gu_ismatching(const char* pattern, const char* text);
