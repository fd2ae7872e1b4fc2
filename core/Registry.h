// The registry services of the core. There is no registry on this platform: nothing is stored, every read
// finds nothing.
#pragma once

#include "CString.h"

#include <cstdint>

uint32_t LoadDWORDRegValue(int key, const char* path, const char* name);
int DeleteRegKey(int key, const char* path);
void SaveDWORDRegValue(int key, const char* path, const char* name, uint32_t& value);
void SaveStringRegValue(int key, const char* path, const char* name, CStringA& value);
CStringA LoadStringRegValue(int key, const char* path, const char* name);

// The value name of the secure delete's pass count: "SDNumPasses" for flag 1, else "SDNumPass".
const char* PassCountValueName(int flag);
