// Alert texts the application holds itself (not keys of the strings file), shared by the pages.
#pragma once

namespace ql::texts {

inline constexpr char kDeviceNotFound[] =
    "Device not found or not selected for Scan. "; // trailing blank kept
inline constexpr char kSelectVolume[] = "Please select a volume for scan.";
inline constexpr char kDeviceDisconnected[] = "Device Disconnected.";

} // namespace ql::texts
