// A core for the application's tests: a table of the 19 bound functions over the real record types,
// installed through CoreBinding::installTable. Like the real core it calls the callback it is given on the
// caller's thread, before it returns, with the context of the request. A scan can be held on a latch, so
// a test sees the application while a worker is inside the core.
#pragma once

#include "CoreBinding.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace apptest {

struct ScriptedMessage {
    std::string name;
    uint32_t value = 0;
    std::string text;
    // With records the message is a batch: "data loading" goes first, then this message with the array of
    // record pointers and value = their count. The records belong to the test.
    std::vector<void*> records;
};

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
    // What the recoveries and the wipe answer.
    int recoverResult = 0;
    int wipeResult = 1;
    // The lists; their records must outlive the calls. listBusy answers a count of -1.
    std::vector<_driveInfo> volumes;
    std::vector<PysicalDrive> disks;
    bool listBusy = false;

    // Scans stop after sending `afterMessages` of their messages until releaseScans().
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

private:
    mutable std::mutex lock_; // protects everything below
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool holding_ = false;
    size_t holdAfter_ = 0;
    int held_ = 0;   // scans waiting on the latch
    int inside_ = 0; // scans running
};

} // namespace apptest
