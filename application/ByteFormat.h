// Byte counts as the pages show them: "1023 Bytes", "1.00 KB", "1024.00 KB", "1.86 GB".
#pragma once

#include <QString>

#include <cstdint>

namespace ql {

// Up to 1023 the count in Bytes; below 2^20 KB, below 2^30 MB, else GB, each with two decimals. The
// quotient is taken in single precision, so a count just below a unit's end reads "1024.00" of the unit
// below.
QString convertToByteFormat(uint64_t bytes);

} // namespace ql
