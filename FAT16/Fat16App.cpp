// The FAT16 plug-in object and its one global instance.
#include "Fat16App.h"

CFat16App theApp;

CFat16App::CFat16App() = default;
CFat16App::~CFat16App() = default;

int CFat16App::RawFilePreview(_ULARGE_INTEGER, const char*, uint32_t, unsigned short, char*, const char*,
                              uint32_t, int, ThumbCallback) {
    return 0;
}
