// Alert texts the application holds itself (not keys of the strings file), shared by the pages.
#pragma once

namespace ql::texts {

inline constexpr char kDeviceNotFound[] =
    "Device not found or not selected for Scan. "; // trailing blank kept
inline constexpr char kSelectVolume[] = "Please select a volume for scan.";
inline constexpr char kDeviceDisconnected[] = "Device Disconnected.";
inline constexpr char kInsufficientMemory[] = "Insufficient memory";
inline constexpr char kInsufficientMemoryMessage[] =
    "Cannot save the files due to insufficient memory in the selected saving volume. Please deselect some "
    "of the files or select different volume to save the files. "; // trailing blank kept

} // namespace ql::texts
