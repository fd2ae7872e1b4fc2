// FakeCore: the test double of the recovery core's callback receivers (ProcessFile, ProcessFileQuick,
// ProcessScannedFile, ProcessAdvScannedFile, ProcessThumb). Every plug-in test drives a bundle through it.
//
// Each receiver records the call with copies of everything it carries, taken during the call: texts,
// numbers, wide texts, and the records of "finished scan" (slot 8 of them from the slot-17 array), of
// "Quick Fat32/16/12" (the slot-17 vector, or the FAT12 array) and of "finished adv Scan" (the list).
// Like the core, the double writes nothing into a plug-in's records. Because the core copies the
// "finished scan" array, the double releases it once it has copied it (the array is the plug-in's
// new[]), so leak checks stay meaningful.
//
// The callbacks are plain functions, so they reach the one FakeCore that is current (the last one built
// and not yet destroyed). A hook may act inside a call, e.g. stop a scan from its "SPD" message.
#pragma once

#include "CString.h"
#include "GoodTime.h"
#include "PluginCallbacks.h"
#include "ScanRecords.h"
#include "ULargeInteger.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// One found-file record as the core sees it.
struct FoundFile {
    std::string name, deletionMarker, folderPath, longName, firstText, secondText, sourceName;
    std::string devicePath; // "" when the pointer was null
    bool devicePathNull = true;
    uint64_t firstCluster = 0;
    uint8_t directory = 0; // _FindFileStruct only
    tm created{}, modified{};
    uint64_t entrySector = 0;
    uint32_t entryOffset = 0, size = 0, status = 0, sectorCount = 0, attributeClass = 0;
    std::wstring wideName, wideFolderPath;
};

// One _ScanResult of a quick-scan vector.
struct QuickRecord {
    std::string folderPath, deletionMarker, shortName, longName;
    uint64_t entrySector = 0;
    uint32_t entryOffset = 0, size = 0;
    uint16_t clusterHigh = 0, clusterLow = 0;
    uint8_t attribute = 0;
};

// A call of the found-file or the quick-scan receiver (the quick one also fills `results`).
struct FileFoundCall {
    std::string message, secondText, folderPath, longName, sourceName;
    uint64_t firstCluster = 0;
    uint8_t directory = 0;
    uint64_t sector = 0;
    uint32_t value = 0, size = 0;
    bool devicePathNull = true;
    std::string devicePath;
    bool wideNameNull = true, wideFolderNull = true, wideLongNull = true;
    std::wstring wideName, wideFolderPath, wideLongName;
    bool arrayNull = true;  // slot 17 (slot 18 on the quick receiver)
    bool vectorNull = true; // quick receiver only: slot 17
    bool quick = false;     // which receiver
    // The core's reading: a step only when slots 2, 3, 9 and 13 equal the name too; any other call that
    // is no known message would be a found file.
    bool isStep = false;
    std::vector<FoundFile> records; // "finished scan": slot 8 records of the array
    // Quick scan: the vector's records, or the array's as the vector would hold them (FakeCore.cpp).
    std::vector<QuickRecord> results;
};

struct AdvScanCall {
    std::string message;
    uint64_t first = 0, third = 0;
    uint32_t second = 0, fourth = 0, fifth = 0;
    bool listNull = true;
    std::vector<std::pair<std::string, uint64_t>> carved; // name and start sector
    std::vector<uint32_t> carvedSizes;
};

struct AdvScanFileCall {
    uint8_t driveNumber = 0;
    uint16_t driveNumber16 = 0;
    uint64_t startSector = 0, secondSector = 0;
    FoundFile file;
    int value = 0;
};

class FakeCore {
public:
    FakeCore();
    ~FakeCore();
    FakeCore(const FakeCore&) = delete;
    FakeCore& operator=(const FakeCore&) = delete;

    // The receivers to hand to a plug-in.
    static FileFoundCallback FileFound();
    static QuickScanCallback QuickScan();
    static AdvScanCallback AdvScan();
    static AdvScanFileCallback AdvScanFile();
    static ThumbCallback Thumb();

    // Called inside each call, after it was recorded (on the plug-in's thread).
    std::function<void(const FileFoundCall&)> onFileFound;
    std::function<void(const AdvScanCall&)> onAdvScan;

    // Snapshots of what was recorded (safe to call from another thread).
    std::vector<FileFoundCall> FileFoundCalls() const;
    std::vector<AdvScanCall> AdvScanCalls() const;
    std::vector<AdvScanFileCall> AdvScanFileCalls() const;
    size_t ThumbCalls() const;

    // Convenience over FileFoundCalls().
    std::vector<std::string> MessageNames() const;   // slot 1 of every call, in order
    size_t Count(const std::string& message) const;  // calls with that name in slot 1
    std::vector<std::string> ProgressPhases() const; // slot 2 of every "Progress_Message"
    std::vector<std::string> ScannedFolders() const; // slot 3 of every "SPD"
    std::vector<uint32_t> Steps() const;             // slot 8 of every step call
    // The records of the last "finished scan", and whether one was sent.
    bool HasFinishedScan() const;
    std::vector<FoundFile> FinishedScan() const;
    // A readable log of every call, for failure messages.
    std::string Dump() const;

    void Clear();

    // Receivers' bodies (public for the static trampolines).
    void OnFileFound(FileFoundCall call, _FindFileStructs* array, std::vector<_ScanResult>* results);
    void OnAdvScan(AdvScanCall call, std::vector<_AdvanvedScan>* carved);
    void OnAdvScanFile(AdvScanFileCall call);
    void OnThumb();

private:
    mutable std::mutex lock_; // protects the four logs below
    std::vector<FileFoundCall> fileFound_;
    std::vector<AdvScanCall> advScan_;
    std::vector<AdvScanFileCall> advScanFile_;
    size_t thumbs_ = 0;
    FakeCore* previous_ = nullptr;
};

// Copy helpers, shared with tests that inspect records directly.
FoundFile CopyFound(const _FindFileStructs& record);
FoundFile CopyFound(const _FindFileStruct& record);
QuickRecord CopyQuick(const _ScanResult& record);

} // namespace testsupport
