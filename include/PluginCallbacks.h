// The five callback types through which a plug-in reports progress and results to the core. Every call is
// made on the thread that called the plug-in's export, before the export returns; a null callback means
// "send nothing". CStringA, CGoodTime and record arguments are passed by value: the sender builds a copy and
// destroys it after the call; the receiver copies what it keeps.
#pragma once

#include "CString.h"
#include "GoodTime.h"
#include "ScanRecords.h"
#include "ULargeInteger.h"

#include <cstdint>
#include <vector>

// Directory scans: a message, or a found file, in seventeen slots.
typedef void (*FileFoundCallback)(CStringA message,         // 1 message name
                                  CStringA secondText,      // 2 phase of a "Progress_Message"
                                  CStringA folderPath,      // 3 folder path
                                  uint64_t firstCluster,    // 4
                                  uint8_t directory,        // 5 1 for a directory
                                  CGoodTime created,        // 6
                                  _ULARGE_INTEGER sector,   // 7 sector of a directory entry
                                  uint32_t value,           // 8 count, step or entry offset
                                  CStringA longName,        // 9
                                  CGoodTime modified,       // 10
                                  uint32_t size,            // 11 size in bytes
                                  char* devicePath,         // 12
                                  CStringA sourceName,      // 13
                                  wchar_t* wideName,        // 14
                                  wchar_t* wideFolderPath,  // 15
                                  wchar_t* wideLongName,    // 16
                                  _FindFileStructs* found); // 17 array of found files

// Quick scans: the seventeen slots with the engine's result vector inserted before the last.
typedef void (*QuickScanCallback)(CStringA message, CStringA secondText, CStringA folderPath,
                                  uint64_t firstCluster, uint8_t directory, CGoodTime created,
                                  _ULARGE_INTEGER sector, uint32_t value, CStringA longName,
                                  CGoodTime modified, uint32_t size, char* devicePath, CStringA sourceName,
                                  wchar_t* wideName, wchar_t* wideFolderPath, wchar_t* wideLongName,
                                  std::vector<_ScanResult>* results, // 17
                                  _FindFileStructs* found);          // 18

// Signature scans. The core takes the second number as the message's value.
typedef void (*AdvScanCallback)(CStringA message, _ULARGE_INTEGER first, uint32_t second,
                                _ULARGE_INTEGER third, uint32_t fourth, uint32_t fifth,
                                std::vector<_AdvanvedScan>* carved);

// One found file of a scan on a physical drive.
typedef void (*AdvScanFileCallback)(_tagFindAdvScanFileStruct file, int value);

// The result of a raw-photo preview.
typedef void (*ThumbCallback)(ThumbInformation* info);
