// The partition scheme of a whole disk, told from its first bytes, in the texts the disk list shows.
#pragma once

#include <cstdint>
#include <span>

// " GUID_partition_scheme" (with its leading blank) when "EFI PART" stands at LBA 1 of 512- or 4096-byte
// sectors; else "Apple_partition_scheme" for a driver descriptor ("ER" at byte 0) followed by a map entry
// ("PM" at byte 512); else "FDisk_partition_scheme" for an MBR: 55 AA at byte 510, at least one used entry,
// and no FAT boot sector (an unpartitioned volume carries the same signature). Null for anything else.
// Every text is 22 characters.
const char* PartitionSchemeText(std::span<const uint8_t> head);
