// The text services of the core that nothing in the system calls: a calendar time as text, and the wide
// file-name conversion, which gives nothing here.
#pragma once

#include "CString.h"
#include "GoodTime.h"

// QL_CTimeToStr: the time formatted with its % codes in local time, in a buffer of the calling thread that
// stays valid until that thread's next call; "" for a null format or time, or when it cannot be made.
char* CTimeToStr(const char* format, const CGoodTime* time) noexcept;

// An empty text. The process's locale is left as it is: it is state of every thread.
CStringA DumpProps(const char* text);
// What DumpProps gives for a copy of the text.
CStringA GetFileNameUnicode(CStringA text);
