// A stand-in for Pictrel whose answer the raw-preview tests choose through the environment, read at each
// call: PICTREL_STUB_CODE the code to return (5555 when unset); PICTREL_STUB_COPY a path to copy the file
// it is shown to (so a test sees exactly what the preview copied); PICTREL_STUB_UNTERMINATED set: every
// byte of the three text fields is 'A', with no NUL anywhere. Otherwise the words are 11 and 22 and the
// texts "stub one", "stub two", "stub three".
#include "PictrelAnswer.h"

#include "QuenloExport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void CopyFile(const char* from, const char* to) {
    std::FILE* in = std::fopen(from, "rb");
    if (!in) return;
    std::FILE* out = std::fopen(to, "wb");
    if (out) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, n, out);
        std::fclose(out);
    }
    std::fclose(in);
}

void PutWord(unsigned char* at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

} // namespace

extern "C" QUENLO_EXPORT int SampleFunction(const char* path, unsigned char* answer) {
    if (const char* copy = std::getenv("PICTREL_STUB_COPY")) CopyFile(path, copy);
    const char* code = std::getenv("PICTREL_STUB_CODE");
    const int result = code ? std::atoi(code) : pictrel::kUseDecoder;
    if (std::getenv("PICTREL_STUB_UNTERMINATED")) {
        std::memset(answer, 'A', pictrel::kAnswerBytes);
        PutWord(answer + pictrel::kFirstWordAt, 0x01020304);
        PutWord(answer + pictrel::kSecondWordAt, 0x05060708);
        return result;
    }
    PutWord(answer + pictrel::kFirstWordAt, 11);
    PutWord(answer + pictrel::kSecondWordAt, 22);
    std::strcpy(reinterpret_cast<char*>(answer + pictrel::kFirstTextAt), "stub one");
    std::strcpy(reinterpret_cast<char*>(answer + pictrel::kSecondTextAt), "stub two");
    std::strcpy(reinterpret_cast<char*>(answer + pictrel::kThirdTextAt), "stub three");
    return result;
}
