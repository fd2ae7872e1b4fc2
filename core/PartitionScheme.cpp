// Partition schemes from a disk's first bytes.
#include "PartitionScheme.h"

#include "Bpb.h"

#include <cstring>

namespace {

constexpr size_t kSector = 512;

bool HasAt(std::span<const uint8_t> head, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    return head.size() >= offset + length && std::memcmp(head.data() + offset, text, length) == 0;
}

// An MBR's four primary entries of 16 bytes from byte 446; the type byte (4) of a used one is not 0.
bool HasUsedEntry(std::span<const uint8_t> head) {
    for (size_t entry = 0; entry < 4; ++entry)
        if (head[446 + 16 * entry + 4] != 0) return true;
    return false;
}

bool IsMbr(std::span<const uint8_t> head) {
    if (head.size() < kSector || head[510] != 0x55 || head[511] != 0xAA) return false;
    return HasUsedEntry(head) && !fat::CheckBootSector(head.first(kSector)).Accepted();
}

} // namespace

const char* PartitionSchemeText(std::span<const uint8_t> head) {
    if (HasAt(head, 512, "EFI PART") || HasAt(head, 4096, "EFI PART")) return " GUID_partition_scheme";
    if (HasAt(head, 0, "ER") && HasAt(head, 512, "PM")) return "Apple_partition_scheme";
    if (IsMbr(head)) return "FDisk_partition_scheme";
    return nullptr;
}
