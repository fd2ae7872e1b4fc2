// Byte counts as text.
#include "ByteFormat.h"

namespace ql {

// The unit is picked by exact integer comparison and only then scaled, so 1536 gives "1.50 KB",
// while 1048575 stays in KB although its quotient, about 1023.999, prints as "1024.00 KB".
QString convertToByteFormat(uint64_t bytes) {
    constexpr uint64_t kKilo = 1024;
    constexpr uint64_t kMega = kKilo * 1024;
    constexpr uint64_t kGiga = kMega * 1024;
    const auto scaled = [bytes](float factor, const char* unit) {
        const float value = static_cast<float>(bytes) * factor;
        return QString::asprintf("%0.2f %s", double(value), unit);
    };
    if (bytes < kKilo) return QStringLiteral("%1 Bytes").arg(bytes);
    if (bytes < kMega) return scaled(1.0f / float(kKilo), "KB");
    if (bytes < kGiga) return scaled(1.0f / float(kMega), "MB");
    return scaled(1.0f / float(kGiga), "GB");
}

} // namespace ql
