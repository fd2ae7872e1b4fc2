// Checkers of types that are recognised but never carved: they reject every candidate and send nothing.
#include "Checkers.h"

namespace carving {

uint32_t Check_Xls(CarvingState&, _ULARGE_INTEGER) {
    return 0;
}
uint32_t Check_Dbc(CarvingState&, _ULARGE_INTEGER) {
    return 0;
}
uint32_t Check_DXF(CarvingState&, _ULARGE_INTEGER) {
    return 0;
}
uint32_t Check_EPX(CarvingState&, _ULARGE_INTEGER) {
    return 0;
}
uint32_t check_OFFICE(CarvingState&, uint32_t) {
    return 0;
}
uint32_t check_TIFF(CarvingState&, uint32_t) {
    return 0;
}

} // namespace carving
