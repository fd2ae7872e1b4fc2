// Text services.
#include "TextServices.h"

#include "CoreDllApp.h"

#include <string>

// Time text lives in a string of the calling thread, so threads never overwrite each other's
// result; the file-name conversion gives an empty text whatever it receives.
char* CTimeToStr(const char* format, const CGoodTime* time) noexcept {
    thread_local std::string text;
    try {
        text = format && time ? std::string(time->Format(format).GetString()) : std::string();
    } catch (...) {
        // A throwing Format leaves the previous call's text in place, so it is cleared.
        text.clear();
    }
    return text.data();
}

CStringA DumpProps(const char*) {
    return CStringA();
}

CStringA GetFileNameUnicode(CStringA text) {
    const CStringA copy(text);
    return DumpProps(copy);
}

CStringA& CCoreDllApp::CreateTempFolder(CStringA first, CStringA second, CStringA& result) const {
    CStringA withoutColons(second);
    withoutColons.Replace(":", "");
    result = first;
    return result;
}
