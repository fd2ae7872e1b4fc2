// Pictrel: the picture library that the raw-photo preview asks first. It makes no pictures of its own and
// answers every file with 5555, "use the raw-photo decoder", which is the honest answer of a library that
// knows no format better than LibRaw does. The answer block says so in its texts.
#include "PictrelAnswer.h"

#include "QuenloExport.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kVersion = 1;

void PutText(unsigned char* answer, size_t at, size_t bytes, const char* text) {
    std::strncpy(reinterpret_cast<char*>(answer + at), text, bytes - 1);
}

} // namespace

// First word: 0, no picture made; second word: the library's version; texts: its name, what it found,
// what the preview should do.
extern "C" QUENLO_EXPORT int SampleFunction(const char* /*path*/, unsigned char* answer) {
    if (!answer) return pictrel::kNoAnswer;
    std::memset(answer, 0, pictrel::kAnswerBytes);
    const uint32_t none = 0, version = kVersion;
    std::memcpy(answer + pictrel::kFirstWordAt, &none, sizeof none);
    std::memcpy(answer + pictrel::kSecondWordAt, &version, sizeof version);
    PutText(answer, pictrel::kFirstTextAt, pictrel::kFirstTextBytes, "Pictrel");
    PutText(answer, pictrel::kSecondTextAt, pictrel::kSecondTextBytes, "no picture of its own");
    PutText(answer, pictrel::kThirdTextAt, pictrel::kThirdTextBytes, "use the raw-photo decoder");
    return pictrel::kUseDecoder;
}
