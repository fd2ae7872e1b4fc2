// The contract between the raw-photo preview and the optional picture library Pictrel: the file name, the
// function the preview calls, its answer codes and the layout of the 260-byte answer block. Pictrel's own
// source includes this header, so both sides share one definition.
#pragma once

#include <cstddef>

namespace pictrel {

// The library's file, in the application's plug-ins folder.
inline constexpr char kLibraryFile[] = "Pictrel.dll";
inline constexpr char kFunctionName[] = "SampleFunction";

// Codes: 0 no answer (the block is not looked at); 5555 "use the raw-photo decoder"; any other non-zero
// code is the library's own answer. Every non-zero code comes with a filled block.
inline constexpr int kNoAnswer = 0;
inline constexpr int kUseDecoder = 5555;

// The answer block: two 32-bit words in the machine's byte order, then three texts, each meant to end
// with a NUL inside its field (a reader bounds each text by its field all the same).
inline constexpr size_t kAnswerBytes = 260;
inline constexpr size_t kFirstWordAt = 0;
inline constexpr size_t kSecondWordAt = 4;
inline constexpr size_t kFirstTextAt = 8;
inline constexpr size_t kFirstTextBytes = 75;
inline constexpr size_t kSecondTextAt = 83;
inline constexpr size_t kSecondTextBytes = 75;
inline constexpr size_t kThirdTextAt = 158;
inline constexpr size_t kThirdTextBytes = 102;
static_assert(kThirdTextAt + kThirdTextBytes == kAnswerBytes);

} // namespace pictrel

// int SampleFunction(const char* path, unsigned char* answer): looks at the file at `path` and answers.
extern "C" typedef int (*PictrelSampleFunction)(const char* path, unsigned char* answer);
