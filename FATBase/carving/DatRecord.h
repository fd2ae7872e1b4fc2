// One known file header from the known-header data file "Contents/FileHeader/QLHeaders.dat".
// The loader allocates the three buffers (length + 1 bytes, zero-terminated); they belong to the record
// and are released by the engine's FreeListOfHeaders.
#pragma once

#include <cstdint>

struct _DatRecord {
    int16_t nExtLength = 0;
    char* szExtension = nullptr;   // type text of a match ("JPEG", "BMP")
    int16_t nDescLength = 0;
    char* szDescription = nullptr; // kept, used by no other code
    int16_t nOffset = 0;           // offset in the sector at which the header is compared; always 0
    int16_t nHeaderLength = 0;
    uint8_t* pHeader = nullptr;
    uint8_t bFlag = 0;
};
