// The result relay: the three receivers the core hands to a plug-in with each scan, which turn the
// plug-in's calls into messages and batches for the application's callback stored in theApp, and the
// pure rules behind them (the "CHECK_FILE" extensions, the quick-scan records).
//
// Every receiver runs on the scan's thread, inside the plug-in's call. It compares the message name as
// exact text against its table, first match first; a name no row takes is dropped, and with no stored
// callback nothing is built or sent. Every batch is preceded by "data loading" (value 0, null data).
#pragma once

#include "CString.h"
#include "CoreRecords.h"
#include "CoreTypes.h"
#include "GoodTime.h"
#include "PluginCallbacks.h"
#include "ScanRecords.h"
#include "ULargeInteger.h"

#include <cstdint>
#include <type_traits>
#include <vector>

// Normal scan: progress, "disconnected" and the "finished scan" batch of _FindFileStructs.
void ProcessFile(CStringA message, CStringA secondText, CStringA thirdText, uint64_t firstCluster,
                 uint8_t directory, CGoodTime created, _ULARGE_INTEGER sector, uint32_t value,
                 CStringA longName, CGoodTime modified, uint32_t size, char* devicePath, CStringA sourceName,
                 wchar_t* wideName, wchar_t* wideFolderPath, wchar_t* wideLongName, _FindFileStructs* found);

// Quick scan: progress, range and step, and the "Quick Fat32/16/12" batches of _FindFileStructsQuick.
// Argument 4 is the unit of the sector counts (the plug-in's bytes per sector).
void ProcessFileQuick(CStringA message, CStringA secondText, CStringA thirdText, uint64_t unit,
                      uint8_t directory, CGoodTime created, _ULARGE_INTEGER sector, uint32_t value,
                      CStringA longName, CGoodTime modified, uint32_t size, char* devicePath,
                      CStringA sourceName, wchar_t* wideName, wchar_t* wideFolderPath, wchar_t* wideLongName,
                      std::vector<_ScanResult>* results, _FindFileStructs* found);

// Signature scans of a volume and of a whole disk: range, step, "CHECK_FILE" with its text, and the
// "finished adv Scan" batch of _FindScannedFileStruct.
void ProcessScannedFile(CStringA message, _ULARGE_INTEGER first, uint32_t number, _ULARGE_INTEGER third,
                        uint32_t code, uint32_t fifth, std::vector<_AdvanvedScan>* carved);

// Raw-photo previews: takes the plug-in's thumbnail and does nothing with it.
void ProcessThumb(ThumbInformation* thumbnail);

// The receivers of scans nothing starts here. The partition scan's found file would only pass the scan
// filter, whose settings never change on this platform, and reach nobody; the NTFS entries and the end of
// a scan have no plug-in to send them. Each does nothing.
void ProcessAdvScannedFile(_tagFindAdvScanFileStruct file, int value);
void ProcessFileUniCode(_ScanResultNTFS entry, int value);
void FinishedScan(CStringA label, uint32_t count, unsigned char* data);

static_assert(std::is_same_v<decltype(&ProcessFile), FileFoundCallback>);
static_assert(std::is_same_v<decltype(&ProcessFileQuick), QuickScanCallback>);
static_assert(std::is_same_v<decltype(&ProcessScannedFile), AdvScanCallback>);
static_assert(std::is_same_v<decltype(&ProcessThumb), ThumbCallback>);
static_assert(std::is_same_v<decltype(&ProcessAdvScannedFile), AdvScanFileCallback>);

namespace relay {

// One message to a callback, with its context; nothing without a callback.
void SendMessage(UserInterfaceCallback callback, void* context, const char* name, uint32_t value,
                 const CStringA& text = CStringA(), _DataRecoverd* data = nullptr);

// A message of the core's own to the stored callback (empty text, null data); nothing without one.
void SendToApplication(const char* name, uint32_t value);

// The extension of a carved file's type code ("JPEG" for 9), or null for a code without one.
const char* CheckFileExtension(uint32_t code);

// Fills a quick-scan record from one entry of a plug-in's list. Name: the long name when there is one,
// else the 8.3 display name (a folder's as the FAT engine's walks make it a path component), a leading
// 0xE5 as "~". First cluster (high << 16 | low) zero-extended; sector count by `unit` bytes, 0 counting
// as 512.
void FillQuickRecord(_FindFileStructsQuick& record, const _ScanResult& entry, uint64_t unit);

// The same from one element of a FAT12 plug-in's array (no folder flag: the element carries none).
void FillQuickRecord(_FindFileStructsQuick& record, const _FindFileStructs& element);

} // namespace relay
