// CStringA: the reference-counted, copy-on-write byte string that every bundle links.
//
// A string is one pointer to NUL-terminated characters that follow a CStringDataA header in the
// same heap block. Copies share the block (one atomic count change); a write first gives the
// string a private block. Each module owns a static empty block with a negative count; a block
// with a negative count, from this module or any other, is never shared, written or freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QuenloExport.h"

// Header in front of a string's characters. The layout crosses bundle boundaries: keep it.
struct CStringDataA {
    int32_t nRefs;        // strings pointing here; negative marks a module's empty block
    int32_t nDataLength;  // text length, without the terminator
    int32_t nAllocLength; // room for characters, without the terminator

    // The characters start directly behind the header.
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

static_assert(sizeof(CStringDataA) == 12, "CStringDataA layout is shared between bundles");

// The static empty block: header plus the terminator (padded to a whole word). It is left writable
// so that a caller storing the terminator it already holds does no harm; this class never writes it.
struct CStringNilBlockA {
    CStringDataA header;
    char chars[4];
};

static_assert(offsetof(CStringNilBlockA, chars) == sizeof(CStringDataA),
              "empty characters must follow the header");

// Per-module empty block and the two pointers into it. Each bundle resolves its own copy
// (hidden visibility elsewhere, -Bsymbolic), so these are never shared across modules.
extern "C" {
QUENLO_EXPORT extern CStringNilBlockA _rgInitDataA;
QUENLO_EXPORT extern CStringDataA* const _atltmpDataNilA;
QUENLO_EXPORT extern char* const _atltmpPchNilA;
}

class CStringA {
public:
    CStringA();
    CStringA(const char* psz); // NOLINT(google-explicit-constructor): value semantics
    CStringA(const CStringA& stringSrc);
    ~CStringA();

    CStringA& operator=(const CStringA& stringSrc);
    CStringA& operator=(const char* psz);
    CStringA& operator+=(const char* psz);
    CStringA& operator+=(const CStringA& string);
    CStringA& operator+=(char ch);

    // Inspection.
    int GetLength() const { return GetData()->nDataLength; }
    bool IsEmpty() const { return GetData()->nDataLength == 0; }
    const char* GetString() const { return m_pchData; }
    operator const char*() const { return m_pchData; } // NOLINT(google-explicit-constructor)
    CStringDataA* GetData() const;

    // Derived strings; always a new block, never a shared one.
    CStringA Mid(int nFirst, int nCount) const;
    CStringA Mid(int nFirst) const;

    // Index of lpszSub at or after nStart, or -1. lpszSub must not be null.
    int Find(const char* lpszSub, int nStart = 0) const;
    // Index of ch at or after nStart, or -1 (also when nStart is at or beyond the length). A negative
    // start counts as 0.
    int Find(char ch, int nStart) const;

    // The last or the first nCount characters, in a new block; nCount is clipped to 0 and the length.
    CStringA Right(int nCount) const;
    CStringA Left(int nCount) const;

    // Changing operations.
    char* GetBuffer(int nMinBufLength);
    void ConcatInPlace(int nSrcLen, const char* lpszSrcData);
    int Replace(const char* lpszOld, const char* lpszNew);
    void TrimRight(const char* lpszTargetList);
    // Removes the run of chTarget at the end. The string is made its own first, even when nothing goes.
    CStringA& TrimRight(char chTarget);
    // Makes the string empty; a shared block stays intact for the strings that share it.
    void Empty();
    void MakeUpper();
    void MakeLower();
    bool Format(const char* lpszFormat, ...) __attribute__((format(printf, 2, 3)));

    // Building blocks, also used by other bundles' copies of the class.
    bool AllocBuffer(int nLen);
    void Release();
    static void Release(CStringDataA* pData);
    bool AllocBeforeWrite(int nLen);
    void AssignCopy(int nSrcLen, const char* lpszSrcData);
    void CopyBeforeWrite();
    bool ConcatCopy(int nSrc1Len, const char* lpszSrc1Data, int nSrc2Len, const char* lpszSrc2Data);
    void AllocCopy(CStringA& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const;

private:
    void Init() { m_pchData = _atltmpPchNilA; }

    char* m_pchData; // never null: this module's empty characters or a heap block's
};

static_assert(sizeof(CStringA) == sizeof(char*), "a CStringA is one pointer");

// Byte-wise equality up to the terminating NUL.
bool operator==(const CStringA& s1, const CStringA& s2);
bool operator==(const CStringA& s1, const char* s2);
bool operator==(const char* s1, const CStringA& s2);
inline bool operator!=(const CStringA& s1, const CStringA& s2) {
    return !(s1 == s2);
}
inline bool operator!=(const CStringA& s1, const char* s2) {
    return !(s1 == s2);
}
inline bool operator!=(const char* s1, const CStringA& s2) {
    return !(s1 == s2);
}

// The first text followed by the second, in a new block.
CStringA operator+(const CStringA& s1, const CStringA& s2);

// Text from 16-bit words as disk identification data stores it: for each entry of words[first..last] the
// high byte, then the low byte of its low 16 bits. Trailing blanks are removed, but never the first
// character. The characters go to destination without a terminating zero (room for 2 x (last - first + 1)
// characters is the caller's); returns 1.
int ConvertToString(char* destination, uint32_t* words, int first, int last);

// Returns its argument: the text is already in the form the caller wants.
char* returnCString2Wchar(char* text);
