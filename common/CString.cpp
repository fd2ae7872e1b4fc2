// CStringA implementation: block allocation, reference counting and copy-on-write.
//
// Implementation notes:
// - Counts change with atomic operations, so blocks may be shared between threads.
// - A block with a negative count (this module's empty block or another module's) is recognised by its
//   count, never by its address: it is never shared, written or freed. Operations that would keep such a
//   block move the string onto this module's empty block instead, so no string outlives a foreign
//   module's static data longer than needed.
// - Where a new block is built from an old one, the new block is filled before the old one is released,
//   so a source text that lies in the old block stays readable.
#include "CString.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

extern "C" {
constinit CStringNilBlockA _rgInitDataA = {{-1, 0, 0}, {0, 0, 0, 0}};
constinit CStringDataA* const _atltmpDataNilA = &_rgInitDataA.header;
constinit char* const _atltmpPchNilA = _rgInitDataA.chars;
}

namespace {

constexpr int64_t kMaxLength = 2147483647 - 1;

[[noreturn]] void AssertionFailed(int line, const char* text) {
    std::fprintf(stderr, "include/CString:%d: failed assertion `%s'\n", line, text);
    std::abort();
}

// Programmer contracts only; the text is the condition as reported.
#define CSTRING_ASSERT(cond, text) ((cond) ? (void)0 : AssertionFailed(__LINE__, text))

int32_t LoadRefs(const CStringDataA* pData) {
    return __atomic_load_n(&pData->nRefs, __ATOMIC_ACQUIRE);
}

void AddRef(CStringDataA* pData) {
    __atomic_fetch_add(&pData->nRefs, 1, __ATOMIC_RELAXED);
}

// Drops one reference; true when it was the last one.
bool DropRef(CStringDataA* pData) {
    return __atomic_sub_fetch(&pData->nRefs, 1, __ATOMIC_ACQ_REL) <= 0;
}

void FreeData(CStringDataA* pData) {
    delete[] reinterpret_cast<char*>(pData);
}

// A length computed in 64 bits, checked against the class's limits.
int CheckedLength(int64_t nLen) {
    CSTRING_ASSERT(nLen >= 0, "nLen >= 0");
    CSTRING_ASSERT(nLen <= kMaxLength, "nLen <= 2147483647 - 1");
    return static_cast<int>(nLen);
}

int TextLength(const char* psz) {
    return psz ? CheckedLength(static_cast<int64_t>(std::strlen(psz))) : 0;
}

} // namespace

CStringDataA* CStringA::GetData() const {
    CSTRING_ASSERT(m_pchData != nullptr, "m_pchData != __null");
    return reinterpret_cast<CStringDataA*>(m_pchData - sizeof(CStringDataA));
}

// ---- construction, assignment, destruction ----

CStringA::CStringA() {
    Init();
}

CStringA::CStringA(const char* psz) {
    Init();
    const int nLen = TextLength(psz);
    if (nLen > 0) {
        AllocBuffer(nLen);
        std::memcpy(m_pchData, psz, nLen);
    }
}

CStringA::CStringA(const CStringA& stringSrc) {
    CStringDataA* pSrc = stringSrc.GetData();
    const int32_t nRefs = LoadRefs(pSrc);
    CSTRING_ASSERT(nRefs != 0, "stringSrc.GetData()->nRefs != 0");
    if (nRefs > 0) {
        CSTRING_ASSERT(pSrc != _atltmpDataNilA, "stringSrc.GetData() != _atltmpDataNilA");
        AddRef(pSrc);
        m_pchData = stringSrc.m_pchData;
    } else {
        // Some module's empty block: copy the text, never the reference.
        Init();
        AssignCopy(pSrc->nDataLength, stringSrc.m_pchData);
    }
}

CStringA::~CStringA() {
    Release(GetData());
}

CStringA& CStringA::operator=(const CStringA& stringSrc) {
    if (m_pchData == stringSrc.m_pchData) return *this;
    CStringDataA* pMine = GetData();
    CStringDataA* pSrc = stringSrc.GetData();
    const int32_t nSrcRefs = LoadRefs(pSrc);
    CSTRING_ASSERT(nSrcRefs != 0, "stringSrc.GetData()->nRefs != 0");
    if ((LoadRefs(pMine) < 0 && pMine != _atltmpDataNilA) || nSrcRefs < 0) {
        AssignCopy(pSrc->nDataLength, stringSrc.m_pchData);
    } else {
        AddRef(pSrc);
        Release();
        m_pchData = stringSrc.m_pchData;
    }
    return *this;
}

CStringA& CStringA::operator=(const char* psz) {
    AssignCopy(TextLength(psz), psz);
    return *this;
}

CStringA& CStringA::operator+=(const char* psz) {
    ConcatInPlace(TextLength(psz), psz);
    return *this;
}

CStringA& CStringA::operator+=(const CStringA& string) {
    ConcatInPlace(string.GetLength(), string.m_pchData);
    return *this;
}

CStringA& CStringA::operator+=(char ch) {
    ConcatInPlace(1, &ch);
    return *this;
}

// ---- derived strings ----

CStringA CStringA::Mid(int nFirst, int nCount) const {
    if (nFirst < 0) nFirst = 0;
    if (nCount < 0) nCount = 0;
    const int nLen = GetLength();
    if (nFirst > nLen)
        nCount = 0;
    else if (nCount > nLen - nFirst)
        nCount = nLen - nFirst;
    CStringA dest;
    AllocCopy(dest, nCount, nCount > 0 ? nFirst : 0, 0);
    return dest;
}

CStringA CStringA::Mid(int nFirst) const {
    if (nFirst < 0) nFirst = 0;
    const int nLen = GetLength();
    return Mid(nFirst, nFirst > nLen ? 0 : nLen - nFirst);
}

int CStringA::Find(const char* lpszSub, int nStart) const {
    CSTRING_ASSERT(lpszSub != nullptr, "_IsValidString(lpszSub)");
    if (nStart < 0) nStart = 0;
    if (nStart > GetLength()) return -1;
    const char* pHit = std::strstr(m_pchData + nStart, lpszSub);
    return pHit ? static_cast<int>(pHit - m_pchData) : -1;
}

int CStringA::Find(char ch, int nStart) const {
    if (nStart < 0) nStart = 0;
    const int nLen = GetLength();
    if (nStart >= nLen) return -1;
    const void* pHit = std::memchr(m_pchData + nStart, ch, static_cast<size_t>(nLen - nStart));
    return pHit ? static_cast<int>(static_cast<const char*>(pHit) - m_pchData) : -1;
}

CStringA CStringA::Right(int nCount) const {
    const int nLen = GetLength();
    if (nCount < 0) nCount = 0;
    if (nCount > nLen) nCount = nLen;
    CStringA dest;
    AllocCopy(dest, nCount, nLen - nCount, 0);
    return dest;
}

CStringA CStringA::Left(int nCount) const {
    const int nLen = GetLength();
    if (nCount < 0) nCount = 0;
    if (nCount > nLen) nCount = nLen;
    CStringA dest;
    AllocCopy(dest, nCount, 0, 0);
    return dest;
}

CStringA operator+(const CStringA& s1, const CStringA& s2) {
    CStringA result;
    result.ConcatCopy(s1.GetLength(), s1.GetString(), s2.GetLength(), s2.GetString());
    return result;
}

bool operator==(const CStringA& s1, const CStringA& s2) {
    return std::strcmp(s1, s2) == 0;
}

bool operator==(const CStringA& s1, const char* s2) {
    return std::strcmp(s1, s2 ? s2 : "") == 0;
}

bool operator==(const char* s1, const CStringA& s2) {
    return s2 == s1;
}

// ---- changing operations ----

char* CStringA::GetBuffer(int nMinBufLength) {
    CSTRING_ASSERT(nMinBufLength >= 0, "nMinBufLength >= 0");
    CStringDataA* pOldData = GetData();
    const int32_t nRefs = LoadRefs(pOldData);
    const bool bForeignEmpty = nRefs < 0 && pOldData != _atltmpDataNilA;
    if (nRefs > 1 || bForeignEmpty || nMinBufLength > pOldData->nAllocLength) {
        const int nOldLen = pOldData->nDataLength;
        const int nNewAlloc = nMinBufLength > nOldLen ? nMinBufLength : nOldLen;
        AllocBuffer(nNewAlloc);
        if (nNewAlloc > 0) {
            std::memcpy(m_pchData, pOldData->data(), static_cast<size_t>(nOldLen) + 1);
            GetData()->nDataLength = nOldLen;
        }
        Release(pOldData);
    }
    return m_pchData;
}

void CStringA::ConcatInPlace(int nSrcLen, const char* lpszSrcData) {
    CSTRING_ASSERT(nSrcLen >= 0, "nLen >= 0");
    if (nSrcLen == 0) return;
    CStringDataA* pData = GetData();
    const int64_t nNewLen = static_cast<int64_t>(pData->nDataLength) + nSrcLen;
    if (LoadRefs(pData) == 1 && nNewLen <= pData->nAllocLength) {
        // memmove: the bytes may come from this string's own room.
        std::memmove(m_pchData + pData->nDataLength, lpszSrcData, nSrcLen);
        pData->nDataLength = static_cast<int>(nNewLen);
        CSTRING_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength,
                       "GetData()->nDataLength <= GetData()->nAllocLength");
        m_pchData[nNewLen] = '\0';
    } else {
        CStringDataA* pOldData = pData;
        ConcatCopy(pData->nDataLength, m_pchData, nSrcLen, lpszSrcData);
        CSTRING_ASSERT(pOldData != nullptr, "pOldData != __null");
        Release(pOldData);
    }
}

int CStringA::Replace(const char* lpszOld, const char* lpszNew) {
    const int nSourceLen = TextLength(lpszOld);
    if (nSourceLen == 0) return 0;
    if (lpszNew == nullptr) lpszNew = "";
    const int nReplacementLen = TextLength(lpszNew);

    // Counting pass. strstr stops at a NUL, so the text is searched piece by piece up to its length.
    int nCount = 0;
    {
        const char* pStart = m_pchData;
        const char* pEnd = m_pchData + GetLength();
        while (pStart < pEnd) {
            const char* pTarget;
            while ((pTarget = std::strstr(pStart, lpszOld)) != nullptr) {
                ++nCount;
                pStart = pTarget + nSourceLen;
            }
            pStart += std::strlen(pStart) + 1;
        }
    }
    if (nCount == 0) return 0;

    CopyBeforeWrite();
    const int nOldLen = GetLength();
    const int nNewLength =
        CheckedLength(nOldLen + static_cast<int64_t>(nReplacementLen - nSourceLen) * nCount);
    CStringDataA* pOldData = GetData();
    if (nNewLength > pOldData->nAllocLength || LoadRefs(pOldData) > 1) {
        AllocBuffer(nNewLength);
        std::memcpy(m_pchData, pOldData->data(), static_cast<size_t>(nOldLen) + 1);
        Release(pOldData);
    }

    // Replacing pass over the same pieces. The end moves with the running length, and the pass stops
    // after the hits counted above, so it never writes past the room computed for them.
    int nRunningLen = nOldLen;
    int nDone = 0;
    char* pStart = m_pchData;
    while (nDone < nCount && pStart < m_pchData + nRunningLen) {
        char* pTarget;
        while (nDone < nCount && (pTarget = std::strstr(pStart, lpszOld)) != nullptr) {
            const int nBalance = nRunningLen - static_cast<int>(pTarget - m_pchData + nSourceLen);
            std::memmove(pTarget + nReplacementLen, pTarget + nSourceLen, nBalance);
            std::memcpy(pTarget, lpszNew, nReplacementLen);
            pStart = pTarget + nReplacementLen;
            pStart[nBalance] = '\0';
            nRunningLen += nReplacementLen - nSourceLen;
            ++nDone;
        }
        pStart += std::strlen(pStart) + 1;
    }
    CSTRING_ASSERT(m_pchData[nNewLength] == '\0', "m_pchData[nNewLength] == '\\0'");
    GetData()->nDataLength = nNewLength;
    return nCount;
}

void CStringA::TrimRight(const char* lpszTargetList) {
    CopyBeforeWrite();
    if (lpszTargetList == nullptr || *lpszTargetList == '\0') return;
    char* pLast = nullptr;
    for (char* p = m_pchData; *p != '\0'; ++p) {
        if (std::strchr(lpszTargetList, *p) != nullptr) {
            if (pLast == nullptr) pLast = p;
        } else {
            pLast = nullptr;
        }
    }
    if (pLast != nullptr) {
        *pLast = '\0';
        GetData()->nDataLength = static_cast<int>(pLast - m_pchData);
    }
}

CStringA& CStringA::TrimRight(char chTarget) {
    CopyBeforeWrite();
    int nLen = GetLength();
    while (nLen > 0 && m_pchData[nLen - 1] == chTarget)
        --nLen;
    if (nLen != GetLength()) {
        m_pchData[nLen] = '\0';
        GetData()->nDataLength = nLen;
    }
    return *this;
}

// Release() leaves a shared block to its other strings and any empty block as it is, and puts this string
// on the module's own empty block.
void CStringA::Empty() {
    if (GetLength() == 0) return;
    Release();
}

// The byte goes to toupper/tolower as unsigned char: the same mapping as the signed byte in glibc's
// tables, without passing a negative value other than EOF.
void CStringA::MakeUpper() {
    CopyBeforeWrite();
    for (char* p = m_pchData; *p != '\0'; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

void CStringA::MakeLower() {
    CopyBeforeWrite();
    for (char* p = m_pchData; *p != '\0'; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

// Formats into a separate buffer first (an argument may be this string's own text), and grows that
// buffer when the result is long rather than cutting it. Returns false, leaving the string empty,
// when the format cannot be rendered.
bool CStringA::Format(const char* lpszFormat, ...) {
    char szSmall[1024];
    va_list args;
    va_start(args, lpszFormat);
    va_list argsAgain;
    va_copy(argsAgain, args);
    const int nLen = std::vsnprintf(szSmall, sizeof szSmall, lpszFormat, args);
    va_end(args);
    if (nLen < 0) {
        va_end(argsAgain);
        AssignCopy(0, nullptr);
        return false;
    }
    if (static_cast<size_t>(nLen) < sizeof szSmall) {
        va_end(argsAgain);
        AssignCopy(nLen, szSmall);
        return true;
    }
    const size_t nSize = static_cast<size_t>(nLen) + 1;
    std::unique_ptr<char[]> pLarge(new char[nSize]);
    std::vsnprintf(pLarge.get(), nSize, lpszFormat, argsAgain);
    va_end(argsAgain);
    AssignCopy(CheckedLength(nLen), pLarge.get());
    return true;
}

// ---- building blocks ----

bool CStringA::AllocBuffer(int nLen) {
    CSTRING_ASSERT(nLen >= 0, "nLen >= 0");
    CSTRING_ASSERT(nLen <= 2147483647 - 1, "nLen <= 2147483647 - 1");
    if (nLen == 0) {
        Init();
        return true;
    }
    char* pRaw = new char[sizeof(CStringDataA) + static_cast<size_t>(nLen) + 1];
    CStringDataA* pData = new (pRaw) CStringDataA{1, nLen, nLen};
    pData->data()[nLen] = '\0';
    m_pchData = pData->data();
    return true;
}

void CStringA::Release() {
    CStringDataA* pData = GetData();
    const int32_t nRefs = LoadRefs(pData);
    if (nRefs >= 0) {
        CSTRING_ASSERT(nRefs != 0, "GetData()->nRefs != 0");
        if (DropRef(pData)) FreeData(pData);
    }
    // Also leaves another module's empty block for this module's own.
    Init();
}

void CStringA::Release(CStringDataA* pData) {
    const int32_t nRefs = LoadRefs(pData);
    if (nRefs < 0) return;
    CSTRING_ASSERT(nRefs != 0, "pData->nRefs != 0");
    if (DropRef(pData)) FreeData(pData);
}

bool CStringA::AllocBeforeWrite(int nLen) {
    bool bRet = true;
    CStringDataA* pData = GetData();
    const int32_t nRefs = LoadRefs(pData);
    if (nRefs > 1 || nRefs < 0 || nLen > pData->nAllocLength) {
        Release();
        bRet = AllocBuffer(nLen);
    }
    CSTRING_ASSERT(LoadRefs(GetData()) <= 1, "GetData()->nRefs <= 1");
    return bRet;
}

void CStringA::AssignCopy(int nSrcLen, const char* lpszSrcData) {
    CSTRING_ASSERT(nSrcLen >= 0, "nLen >= 0");
    if (nSrcLen == 0) {
        // An emptied string goes back to this module's empty block.
        Release();
        return;
    }
    CStringDataA* pOldData = GetData();
    const int32_t nRefs = LoadRefs(pOldData);
    if (nRefs > 1 || nRefs < 0 || nSrcLen > pOldData->nAllocLength) {
        // Fill the new block before letting go of the old one: the source may lie in it.
        AllocBuffer(nSrcLen);
        if (nSrcLen > 0) std::memcpy(m_pchData, lpszSrcData, nSrcLen);
        Release(pOldData);
    } else {
        // A private block with room; the source may overlap it.
        if (nSrcLen > 0) std::memmove(m_pchData, lpszSrcData, nSrcLen);
        pOldData->nDataLength = nSrcLen;
        m_pchData[nSrcLen] = '\0';
    }
    CSTRING_ASSERT(LoadRefs(GetData()) <= 1, "GetData()->nRefs <= 1");
}

void CStringA::CopyBeforeWrite() {
    CStringDataA* pOldData = GetData();
    const int32_t nRefs = LoadRefs(pOldData);
    const bool bForeignEmpty = nRefs < 0 && pOldData != _atltmpDataNilA;
    if (nRefs > 1 || bForeignEmpty) {
        const int nLen = pOldData->nDataLength;
        AllocBuffer(nLen);
        if (nLen > 0) std::memcpy(m_pchData, pOldData->data(), nLen);
        Release(pOldData);
    }
    CSTRING_ASSERT(LoadRefs(GetData()) <= 1, "GetData()->nRefs <= 1");
}

bool CStringA::ConcatCopy(int nSrc1Len, const char* lpszSrc1Data, int nSrc2Len, const char* lpszSrc2Data) {
    const int nNewLen = CheckedLength(static_cast<int64_t>(nSrc1Len) + nSrc2Len);
    if (nNewLen == 0) return true;
    AllocBuffer(nNewLen);
    if (nSrc1Len > 0) std::memcpy(m_pchData, lpszSrc1Data, nSrc1Len);
    if (nSrc2Len > 0) std::memcpy(m_pchData + nSrc1Len, lpszSrc2Data, nSrc2Len);
    return true;
}

void CStringA::AllocCopy(CStringA& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const {
    const int nNewLen = CheckedLength(static_cast<int64_t>(nCopyLen) + nExtraLen);
    if (nNewLen == 0) {
        dest.Release();
        return;
    }
    // dest may be this string: take the source and the old block before dest changes.
    const char* pSrc = m_pchData + nCopyIndex;
    CStringDataA* pOldData = dest.GetData();
    dest.AllocBuffer(nNewLen);
    if (nCopyLen > 0) std::memcpy(dest.m_pchData, pSrc, nCopyLen);
    Release(pOldData);
}

// ---- text conversions ----

int ConvertToString(char* destination, uint32_t* words, int first, int last) {
    std::string text;
    for (int64_t i = first; i <= last; ++i) {
        const uint32_t word = words[i] & 0xFFFF;
        text += static_cast<char>(word >> 8);
        text += static_cast<char>(word & 0xFF);
    }
    while (text.size() > 1 && text.back() == ' ')
        text.pop_back();
    std::memcpy(destination, text.data(), text.size());
    return 1;
}

char* returnCString2Wchar(char* text) {
    return text;
}
