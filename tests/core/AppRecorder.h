// AppRecorder: the application's side of the core's callback in the core's tests. Every message is recorded
// with copies of what it carries, taken during the call: name, value, text, context, and the records of a
// batch ("finished scan", "Quick Fat32/16/12", "finished adv Scan") together with their addresses, so a test
// can read the same records again later, as the application does.
//
// The callback is a plain function: it reaches the one recorder that is current (the last one built and not
// yet destroyed).
#pragma once

#include "CoreTypes.h"
#include "FakeCore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace coretest {

struct QuickCopy {
    std::string name, folder, longName;
    uint64_t firstCluster = 0;
    uint8_t folderFlag = 0;
    uint32_t size = 0, sectorCount = 0;
    bool operator==(const QuickCopy&) const = default;
};

struct ScannedCopy {
    std::string name;
    uint32_t startLow = 0, startHigh = 0, size = 0;
    bool operator==(const ScannedCopy&) const = default;
};

struct Received {
    std::string name;
    uint32_t value = 0;
    std::string text;
    void* context = nullptr;
    bool dataNull = true;
    std::vector<testsupport::FoundFile> found; // "finished scan"
    std::vector<const _FindFileStructs*> foundAt;
    std::vector<QuickCopy> quick; // "Quick Fat32", "Quick Fat16", "Quick Fat12"
    std::vector<const _FindFileStructsQuick*> quickAt;
    std::vector<ScannedCopy> scanned; // "finished adv Scan"
    std::vector<const _FindScannedFileStruct*> scannedAt;
};

QuickCopy CopyOf(const _FindFileStructsQuick& record);
ScannedCopy CopyOf(const _FindScannedFileStruct& record);

class AppRecorder {
public:
    AppRecorder();
    ~AppRecorder();
    AppRecorder(const AppRecorder&) = delete;
    AppRecorder& operator=(const AppRecorder&) = delete;

    static UserInterfaceCallback Callback();

    // Called inside each call, after it was recorded.
    std::function<void(const Received&)> onMessage;

    const std::vector<Received>& Messages() const { return messages_; }
    std::vector<std::string> Names() const;
    // The last message of that name, or null.
    const Received* Last(const std::string& name) const;
    size_t Count(const std::string& name) const;
    std::string Dump() const;
    void Clear() { messages_.clear(); }

    void OnMessage(const _Message1& message, _DataRecoverd* data);

private:
    std::vector<Received> messages_;
    AppRecorder* previous_ = nullptr;
};

} // namespace coretest
