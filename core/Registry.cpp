// Registry services that store and find nothing.
#include "Registry.h"

// A result of 0 does not tell a caller whether the value is absent or a stored zero.
uint32_t LoadDWORDRegValue(int, const char*, const char*) {
    return 0;
}

int DeleteRegKey(int, const char*) {
    return 0;
}

// The referenced value is neither read nor changed.
void SaveDWORDRegValue(int, const char*, const char*, uint32_t&) {}

void SaveStringRegValue(int, const char*, const char*, CStringA&) {}

CStringA LoadStringRegValue(int, const char*, const char*) {
    return CStringA();
}

const char* PassCountValueName(int flag) {
    return flag == 1 ? "SDNumPasses" : "SDNumPass";
}
