// A core for the application's tests: a table of the 19 bound functions over the real record types,
// installed through CoreBinding::installTable. Like the real core it calls the callback it is given on the
// caller's thread, before it returns, with the context of the request. A scan can be held on a latch, so
// a test sees the application while a worker is inside the core.
#pragma once

#include "CoreBinding.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace apptest {

struct ScriptedMessage {
    std::string name;
    uint32_t value = 0;
    std::string text;
    // With records of one kind the message is a batch: "data loading" goes first, then this message with
    // an array of pointers to fresh copies of the records and value = their count. The copies are freed
    // as soon as the callback returns, as the core's records may be.
    std::vector<_FindFileStructs> normal;
    std::vector<_FindFileStructsQuick> quick;
    std::vector<_FindScannedFileStruct> scanned;

    bool isBatch() const { return !normal.empty() || !quick.empty() || !scanned.empty(); }
};

// A progress message.
ScriptedMessage message(const std::string& name, uint32_t value = 0, const std::string& text = "");

// Records for the batches.
_FindFileStructs normalRecord(const std::string& folder, const std::string& name, uint32_t size,
                              uint64_t firstCluster = 2, uint32_t sectorCount = 1);
_FindFileStructsQuick quickRecord(const std::string& folder, const std::string& name, uint32_t size,
                                  uint64_t firstCluster = 2, uint32_t sectorCount = 1);
_FindScannedFileStruct scannedRecord(const std::string& name, uint32_t size, uint64_t startSector = 0);

class ScriptedCore {
public:
    ScriptedCore();  // becomes the core of the process
    ~ScriptedCore(); // releases held scans and waits until none is inside

    ScriptedCore(const ScriptedCore&) = delete;
    ScriptedCore& operator=(const ScriptedCore&) = delete;

    static ql::CoreTable table();

    // What the scans (normal, quick, deep, whole disk) send and answer.
    std::vector<ScriptedMessage> scanMessages;
    int scanResult = 0;
    // What the recoveries answer; with 0 they write recoverContent to the output path as a plug-in does
    // (created or truncated, never checked).
    int recoverResult = 0;
    std::string recoverContent = "recovered";
    // Results by recovery (1-based, counted from this core's start); the others answer recoverResult.
    std::map<int, int> recoverResults;
    // With wholeFiles a recovery that answers 0 writes exactly the size it was asked for (recoverContent
    // repeated), as a plug-in's whole copy does; cutFiles writes that many bytes fewer.
    bool wholeFiles = false;
    uint32_t cutFiles = 0;
    // Recovery number n (1-based) waits until releaseRecoveries(), having written its file.
    void holdRecovery(int n);
    void releaseRecoveries();
    // True once a recovery waits on its latch.
    bool waitForHeldRecovery(std::chrono::milliseconds timeout);
    int recoveries() const;
    // What the wipe sends and answers: with wipeSteps, first the range message with that count and a step
    // message with the index of each write (as the core's wipe reports), then wipeMessages.
    uint32_t wipeSteps = 0;
    std::vector<ScriptedMessage> wipeMessages;
    int wipeResult = 1;
    // The lists; their records must outlive the calls (addVolume and addDisk keep their texts).
    // listBusy answers a count of -1.
    std::vector<_driveInfo> volumes;
    std::vector<PysicalDrive> disks;
    bool listBusy = false;
    _driveInfo& addVolume(const std::string& mountPath, const std::string& fileSystem,
                          const std::string& devicePath, bool removable = true);
    PysicalDrive& addDisk(const std::string& bsdName, const std::string& scheme, uint32_t blocks,
                          const std::string& model);
    // A text that lives as long as this core.
    char* keep(const std::string& text);

    // Scans (and the wipe) stop after sending `afterMessages` of their messages until releaseScans().
    void holdScans(size_t afterMessages = 0);
    void releaseScans();
    // True once a scan waits on the latch.
    bool waitForHeldScan(std::chrono::milliseconds timeout);

    // One line per call: the function's export name and its arguments.
    std::vector<std::string> calls() const;

    // Used by the table's functions.
    static ScriptedCore* active();
    void record(const std::string& line);
    int runScan(const std::string& line, UserInterfaceCallback callback, void* context);
    int runWipe(const std::string& line, UserInterfaceCallback callback, void* context);
    int recover(const std::string& line, const CStringA& output, uint32_t size);

private:
    // Sends `count` messages, the i-th made by message(i), holding on the latch as set.
    void run(const std::string& line, size_t count, const std::function<ScriptedMessage(size_t)>& message,
             UserInterfaceCallback callback, void* context);

    std::deque<std::string> texts_;
    mutable std::mutex lock_; // protects everything below
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool holding_ = false;
    size_t holdAfter_ = 0;
    int held_ = 0;   // scans waiting on the latch
    int inside_ = 0; // scans and recoveries running
    int recoveries_ = 0;
    int holdRecovery_ = 0; // 0: none held
    bool recoveryHeld_ = false;
};

} // namespace apptest
