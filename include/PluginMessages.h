// Message names of the plug-in callbacks. They are protocol: the receiving bundle compares them as texts.
#pragma once

namespace msg {

inline constexpr char kProgress[] = "Progress_Message";
inline constexpr char kPhaseReadBootSector[] = "RBS";
inline constexpr char kPhaseScanDirectoryTree[] = "SDT";
inline constexpr char kPhaseScanDirectory[] = "SPD";
inline constexpr char kNoOfFiles[] = "No of Files";
inline constexpr char kStepUp[] = "Tob_Progress_Step_Up";
inline constexpr char kSetRange[] = "TOB_Q_L_SECTOR_SCAN_SET_RANGE";
inline constexpr char kSetStep[] = "TOB_Q_L_SECTOR_SCAN_SET_STEP";
inline constexpr char kCheckFile[] = "CHECK_FILE";
inline constexpr char kDisconnected[] = "disconnected";
inline constexpr char kDataLoading[] = "data loading";
inline constexpr char kFinishedScan[] = "finished scan";
inline constexpr char kFinishedAdvScan[] = "finished adv Scan";
inline constexpr char kQuickFat32[] = "Quick Fat32";
inline constexpr char kQuickFat16[] = "Quick Fat16";
inline constexpr char kQuickFat12[] = "Quick Fat12";

} // namespace msg

// Result codes shared by the bundles.
namespace rc {

inline constexpr int kOk = 0;
inline constexpr int kReadFailed = 3;
inline constexpr int kNotThisFileSystem = 4;
inline constexpr int kNotDeletedEntry = 5;
inline constexpr int kSectorWriteFailed = 6;
inline constexpr int kFileWriteFailed = 7;
inline constexpr int kHeaderFileBad = 8;
inline constexpr int kReadTooLarge = 23;
inline constexpr int kDeviceFailure = 55;
inline constexpr int kPluginMissing = 100;
inline constexpr int kCannotSave = 101;
inline constexpr int kStopped = 102;
inline constexpr int kDeviceGoneMac = 1006;

// 1006, 2 and 6 from a sector read mean the device is gone.
inline bool IsDeviceGone(int code) {
    return code == 1006 || code == 2 || code == 6;
}

} // namespace rc
