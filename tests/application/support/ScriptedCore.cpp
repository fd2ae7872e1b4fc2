// The scripted core.
#include "ScriptedCore.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace apptest {

namespace {

// The table holds plain functions without an object, so they find the script through this pointer.
// The constructor sets it and the destructor clears it; it is atomic because scans and recoveries
// may call in from worker threads.
std::atomic<ScriptedCore*> g_active{nullptr};

// A std::string must not be built from a null pointer, so a null argument is logged as "(null)".
std::string text(const char* s) {
    return s ? std::string(s) : std::string("(null)");
}

void send(UserInterfaceCallback callback, const char* name, uint32_t value, const std::string& text,
          void* context, void** records) {
    if (!callback) return;
    // The message and the text it points to live only for the duration of the callback, so a
    // receiver that needs them later has to copy them.
    _Message1 message;
    message.m_pszName = name;
    message.m_dwValue = value;
    message.m_strText = text.c_str();
    message.m_pContext = context;
    callback(message, reinterpret_cast<_DataRecoverd*>(records));
}

// A batch of fresh copies of records; each copy is freed right after the callback returns.
template <typename Record>
void sendBatch(UserInterfaceCallback callback, const ScriptedMessage& m, const std::vector<Record>& records,
               void* context) {
    // The copies are owned one by one, so their addresses stay put while the vector grows;
    // pointers is the array of addresses that the callback receives.
    std::vector<std::unique_ptr<Record>> copies;
    std::vector<void*> pointers;
    for (const Record& r : records) {
        copies.push_back(std::make_unique<Record>(r));
        pointers.push_back(copies.back().get());
    }
    // For a batch the value is the number of records, and the script's own value is not used.
    send(callback, m.name.c_str(), static_cast<uint32_t>(pointers.size()), m.text, context, pointers.data());
    // The copies go here: a row that kept a pointer into one reads freed memory, which ASan reports.
}

void sendMessage(UserInterfaceCallback callback, const ScriptedMessage& m, void* context) {
    if (!m.isBatch()) {
        send(callback, m.name.c_str(), m.value, m.text, context, nullptr);
        return;
    }
    // A batch is announced by "data loading". Each record type then goes in a callback of its own,
    // so a script that fills two of the lists sends its name twice.
    send(callback, "data loading", 0, "", context, nullptr);
    if (!m.normal.empty()) sendBatch(callback, m, m.normal, context);
    if (!m.quick.empty()) sendBatch(callback, m, m.quick, context);
    if (!m.scanned.empty()) sendBatch(callback, m, m.scanned, context);
}

// Builds the block that the list calls return. The entries point straight into the given vector,
// so adding a volume or a disk while a list is in use can leave them dangling. A busy core is
// shown by a count of -1 and no array.
template <typename Record> ListResult* listOf(std::vector<Record>& records, bool busy) {
    auto* block = static_cast<ListResult*>(std::malloc(sizeof(ListResult)));
    if (busy) {
        block->m_nCount = -1;
        block->m_ppRecords = nullptr;
        return block;
    }
    block->m_nCount = static_cast<int32_t>(records.size());
    // The extra slot keeps the allocation above zero bytes when there are no records; it is not
    // filled in.
    block->m_ppRecords = static_cast<void**>(std::malloc(sizeof(void*) * (records.size() + 1)));
    for (size_t i = 0; i < records.size(); ++i)
        block->m_ppRecords[i] = &records[i];
    return block;
}

ScriptedCore& core() {
    ScriptedCore* script = ScriptedCore::active();
    if (!script) std::abort(); // a call after the test's core went away
    return *script;
}

// The scan entries turn their arguments into one log line, which tests find by its prefix, and
// leave messages, holding and result to runScan.
int sectorScan(char* path, UserInterfaceCallback callback, void* context) {
    return core().runScan("SectorScan " + text(path), callback, context);
}
// This entry only logs: it ignores the callback, sends no messages and cannot be held.
int deepScan(char* path, UserInterfaceCallback) {
    core().record("QL_ScanSector " + text(path));
    return 0;
}
int normalScan(char* path, UserInterfaceCallback callback, void* context) {
    return core().runScan("ScanDrive " + text(path), callback, context);
}
int quickScan(char* path, UserInterfaceCallback callback, void* context) {
    return core().runScan("QuickScan " + text(path), callback, context);
}
// The numbers are logged in the order of the parameters, so disk 8 with 512-byte sectors begins
// "PhysicalSectorScan 8 512".
int physicalSectorScan(int disk, int bytesPerSector, uint32_t sectors, UserInterfaceCallback callback,
                       CStringA label, uint32_t start, void* context) {
    return core().runScan("PhysicalSectorScan " + std::to_string(disk) + " " +
                              std::to_string(bytesPerSector) + " " + std::to_string(sectors) + " " +
                              label.GetString() + " " + std::to_string(start),
                          callback, context);
}
// The output path and the size go to recover separately as well, since it writes the file from
// them; the other arguments are only logged.
int recoverNormalQuick(uint32_t low, uint32_t high, CStringA out, uint32_t sectors, uint16_t fs, char* volume,
                       char* destination, uint32_t size) {
    return core().recover("QL_RecoverDeletedFiles " + std::to_string(low) + " " + std::to_string(high) + " " +
                              out.GetString() + " " + std::to_string(sectors) + " " + std::to_string(fs) +
                              " " + text(volume) + " " + text(destination) + " " + std::to_string(size),
                          out, size);
}
// The log keeps the parameter order, with the start between the second and third values, so a test
// can tell swapped arguments apart.
int recoverDeep(char* volume, CStringA out, uint64_t first, uint32_t second, uint64_t start, uint32_t third,
                uint32_t size) {
    return core().recover("QL_RecoverFileFromSector " + text(volume) + " " + out.GetString() + " " +
                              std::to_string(first) + " " + std::to_string(second) + " " +
                              std::to_string(start) + " " + std::to_string(third) + " " +
                              std::to_string(size),
                          out, size);
}
int recoverPhysical(char* device, int flag, int disk, int bytesPerSector, CStringA out, uint64_t first,
                    uint32_t second, uint64_t start, uint32_t third, uint32_t size) {
    return core().recover("QL_RecoverDeletedPhysicalFiles " + text(device) + " " + std::to_string(flag) +
                              " " + std::to_string(disk) + " " + std::to_string(bytesPerSector) + " " +
                              out.GetString() + " " + std::to_string(first) + " " + std::to_string(second) +
                              " " + std::to_string(start) + " " + std::to_string(third) + " " +
                              std::to_string(size),
                          out, size);
}
// No device is opened here: runWipe logs the path and plays the scripted messages.
int wipeDrive(UserInterfaceCallback callback, char* path, void* context) {
    return core().runWipe("QL_WipeDrive " + text(path), callback, context);
}
int formatDrive(uint32_t first, uint32_t second) {
    core().record("QL_CallFormatDrive " + std::to_string(first) + " " + std::to_string(second));
    return 0;
}
// Cancelling is only logged. It neither shortens a running script nor frees a held scan; that
// takes releaseScans.
int cancelEvent() {
    core().record("QL_CancelEvent");
    return 0;
}
int pauseEvent(char* path, int flag) {
    core().record("QL_PauseEvent " + text(path) + " " + std::to_string(flag));
    return 0;
}
int pausePhysicalEvent(int flag) {
    core().record("QL_PausePhysicalEvent " + std::to_string(flag));
    return 0;
}
int freeMemory() {
    core().record("QL_FreeMemory");
    return 0;
}
// The flag is logged but filters nothing, so the list has the same volumes for either value. The
// other list calls below work the same way.
ListResult* readVolume(int excludeImages) {
    core().record("OV_ReadVolume " + std::to_string(excludeImages));
    return listOf(core().volumes, core().listBusy);
}
ListResult* refreshVolume(int excludeImages) {
    core().record("RefreshVolume " + std::to_string(excludeImages));
    return listOf(core().volumes, core().listBusy);
}
ListResult* physicalList(int excludeImages) {
    core().record("QL_PysicalVolumeList " + std::to_string(excludeImages));
    return listOf(core().disks, core().listBusy);
}
ListResult* physicalRefresh(int excludeImages) {
    core().record("QL_PysicalRefreshVolume " + std::to_string(excludeImages));
    return listOf(core().disks, core().listBusy);
}
int fatDriveCount() {
    core().record("FATDriveCount");
    return static_cast<int>(core().volumes.size());
}

} // namespace

ScriptedMessage message(const std::string& name, uint32_t value, const std::string& text) {
    ScriptedMessage m;
    m.name = name;
    m.value = value;
    m.text = text;
    return m;
}

namespace {

// The two directory records name their folder field differently, so the caller passes a pointer to
// that member; the other fields have the same names in both.
template <typename Record>
Record directoryRecord(CStringA Record::*folderField, const std::string& folder, const std::string& name,
                       uint32_t size, uint64_t firstCluster, uint32_t sectorCount) {
    Record r;
    r.*folderField = folder.c_str();
    r.m_strName = name.c_str();
    r.m_dwSize = size;
    r.m_ullFirstCluster = firstCluster;
    r.m_dwSectorCount = sectorCount;
    return r;
}

} // namespace

_FindFileStructs normalRecord(const std::string& folder, const std::string& name, uint32_t size,
                              uint64_t firstCluster, uint32_t sectorCount) {
    return directoryRecord(&_FindFileStructs::m_strFolderPath, folder, name, size, firstCluster, sectorCount);
}

_FindFileStructsQuick quickRecord(const std::string& folder, const std::string& name, uint32_t size,
                                  uint64_t firstCluster, uint32_t sectorCount) {
    return directoryRecord(&_FindFileStructsQuick::m_strFolder, folder, name, size, firstCluster,
                           sectorCount);
}

_FindScannedFileStruct scannedRecord(const std::string& name, uint32_t size, uint64_t startSector) {
    _FindScannedFileStruct r;
    r.m_strName = name.c_str();
    r.m_dwSize = size;
    // The 64-bit sector is split into two halves: 0x100000040 gives 0x40 in the low field and 1 in
    // the high one.
    r.m_dwStartSectorLow = static_cast<uint32_t>(startSector);
    r.m_dwStartSectorHigh = static_cast<uint32_t>(startSector >> 32);
    return r;
}

ScriptedCore::ScriptedCore() {
    // The script becomes active before its table is installed, so a call through the new table
    // finds it.
    g_active.store(this);
    ql::CoreBinding::installTable(table());
}

ScriptedCore::~ScriptedCore() {
    // Ends both kinds of hold, then waits until no scan, wipe or recovery is inside the script,
    // since these still use its members. The active pointer is cleared last; a call that comes
    // later aborts in core().
    std::unique_lock<std::mutex> hold(lock_);
    holding_ = false;
    holdRecovery_ = 0;
    changed_.notify_all();
    changed_.wait(hold, [this] { return inside_ == 0; });
    g_active.store(nullptr);
}

// Tests see the names logged by the functions, not those of the slots: a call through fp_DeepScan,
// for instance, appears as QL_ScanSector.
ql::CoreTable ScriptedCore::table() {
    ql::CoreTable t;
    t.fp_SectorScan = sectorScan;
    t.fp_DeepScan = deepScan;
    t.fp_NormalScan = normalScan;
    t.fp_RecoverNormalQuick = recoverNormalQuick;
    t.fp_RecoverDeep = recoverDeep;
    t.fp_WipeDrive = wipeDrive;
    t.fp_FormatDrive = formatDrive;
    t.fp_CancelEvent = cancelEvent;
    t.fp_PauseContinueEvent = pauseEvent;
    t.fp_FreeMemory = freeMemory;
    t.fp_QuickScan = quickScan;
    t.fp_ReadVolume = readVolume;
    t.fp_RefreshVolume = refreshVolume;
    t.fp_PysicalVolumeList = physicalList;
    t.fp_PhysicalSectorScan = physicalSectorScan;
    t.fp_RecoverDeletedPhysicalFiles = recoverPhysical;
    t.fp_PausePhysicalEvent = pausePhysicalEvent;
    t.fp_PysicalRefreshVolume = physicalRefresh;
    t.fp_FATDriveCount = fatDriveCount;
    return t;
}

ScriptedCore* ScriptedCore::active() {
    return g_active.load();
}

// A run reads these settings once as it starts, so this has to be called before the scan. With 0
// it stops before the first message, with the script's length after the last one, and with a
// larger number not at all.
void ScriptedCore::holdScans(size_t afterMessages) {
    std::lock_guard<std::mutex> hold(lock_);
    holding_ = true;
    holdAfter_ = afterMessages;
}

void ScriptedCore::releaseScans() {
    std::lock_guard<std::mutex> hold(lock_);
    // A run that has not yet reached its holding point passes it without stopping, because the
    // wait there checks this flag first.
    holding_ = false;
    changed_.notify_all();
}

bool ScriptedCore::waitForHeldScan(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    // A timeout of zero makes this a plain check of whether a run is waiting now.
    return changed_.wait_for(hold, timeout, [this] { return held_ > 0; });
}

std::vector<std::string> ScriptedCore::calls() const {
    // The copy is made under the lock because a worker may be adding a line at the same moment.
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

void ScriptedCore::record(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(line);
}

char* ScriptedCore::keep(const std::string& text) {
    // The structures handed to the application hold bare char pointers, so the text is copied into
    // the script and the pointer refers to that copy, not to the caller's string.
    texts_.push_back(text);
    return texts_.back().data();
}

// The returned reference lets a test adjust the volume, but only until the next addVolume, which
// may move the elements of the vector.
_driveInfo& ScriptedCore::addVolume(const std::string& mountPath, const std::string& fileSystem,
                                    const std::string& devicePath, bool removable) {
    _driveInfo v{};
    v.m_byMediaDescriptor = 0xF8;
    v.m_pszMountPath = keep(mountPath);
    v.m_pszFileSystem = keep(fileSystem);
    v.m_dwSectorsPerCluster = 8;
    v.m_dwBytesPerSector = 512;
    // The sizes agree with each other: 8 sectors of 512 bytes make a 4096-byte cluster, and 1000
    // free ones make 4096000 bytes.
    v.m_dwFreeBlocks = 1000;
    v.m_ullFreeBytes = 4096000;
    v.m_ullTotalBytes = 1073741824;
    v.m_dwRemovable = removable ? 1 : 0;
    v.m_pszDevicePath = keep(devicePath);
    volumes.push_back(v);
    return volumes.back();
}

PysicalDrive& ScriptedCore::addDisk(const std::string& bsdName, const std::string& scheme, uint32_t blocks,
                                    const std::string& model) {
    PysicalDrive d{};
    d.m_pszName = keep(bsdName);
    d.m_pszScheme = keep(scheme);
    d.m_dwBlocks = blocks;
    // An empty model becomes a null pointer, which lets a test list a disk that reports no model.
    d.m_pszModel = model.empty() ? nullptr : keep(model);
    disks.push_back(d);
    return disks.back();
}

// Recoveries are numbered from 1 over the life of the script. An entry in recoverResults replaces
// the default result for its number, and only a result of 0 writes a file.
int ScriptedCore::recover(const std::string& line, const CStringA& output, uint32_t size) {
    int number = 0;
    int result = recoverResult;
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(line);
        ++inside_;
        number = ++recoveries_;
        const auto scripted = recoverResults.find(number);
        if (scripted != recoverResults.end()) result = scripted->second;
    }
    if (result == 0) {
        std::string content = recoverContent;
        if (wholeFiles) {
            // With a size of 10 and cutFiles of 3 the file gets 7 bytes, so the content "abc" is
            // repeated to "abcabcabc" and cut to "abcabca". A size not above cutFiles gives an
            // empty file. Empty content is replaced by "x", without which the loop would not end.
            const size_t length = size > cutFiles ? size - cutFiles : 0;
            content.clear();
            while (content.size() < length)
                content += recoverContent.empty() ? std::string("x") : recoverContent;
            content.resize(length);
        }
        // As a plug-in writes: create or truncate, follow whatever the path names.
        const int fd = ::open(output.GetString(), O_WRONLY | O_CREAT | O_TRUNC, 0444);
        // If the path cannot be opened no file is written, yet the scripted result is still
        // returned.
        if (fd >= 0) {
            const ssize_t written = ::write(fd, content.data(), content.size());
            (void)written;
            ::close(fd);
        }
    }
    std::unique_lock<std::mutex> hold(lock_);
    // The hold comes after the write, so a test that sees the recovery held can already find its
    // file. Numbers start at 1, so 0 means that none is held.
    if (number == holdRecovery_) {
        recoveryHeld_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return holdRecovery_ == 0; });
        recoveryHeld_ = false;
    }
    // Leaving is announced under the lock, because the destructor waits for this count to reach 0.
    --inside_;
    changed_.notify_all();
    return result;
}

void ScriptedCore::holdRecovery(int n) {
    std::lock_guard<std::mutex> hold(lock_);
    // Set this before the recovery with that number gets to its check; a recovery already past it
    // is not stopped.
    holdRecovery_ = n;
}

void ScriptedCore::releaseRecoveries() {
    std::lock_guard<std::mutex> hold(lock_);
    holdRecovery_ = 0;
    changed_.notify_all();
}

bool ScriptedCore::waitForHeldRecovery(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [this] { return recoveryHeld_; });
}

int ScriptedCore::recoveries() const {
    std::lock_guard<std::mutex> hold(lock_);
    // Counts each recovery from its start, so failed and held ones are included.
    return recoveries_;
}

int ScriptedCore::runScan(const std::string& line, UserInterfaceCallback callback, void* context) {
    // The messages are fetched by index while the scan runs, so the list must not be changed until
    // it has ended.
    run(
        line, scanMessages.size(), [this](size_t i) { return scanMessages[i]; }, callback, context);
    return scanResult;
}

int ScriptedCore::runWipe(const std::string& line, UserInterfaceCallback callback, void* context) {
    // With wipeSteps of 3 there are 4 generated messages: the range 3, then the steps 0, 1 and 2;
    // wipeMessages follow from index 4. Making them on demand spares a long wipe a stored list.
    const size_t generated = wipeSteps > 0 ? size_t(wipeSteps) + 1 : 0;
    run(
        line, generated + wipeMessages.size(),
        [this, generated](size_t i) {
            if (i >= generated) return wipeMessages[i - generated];
            ScriptedMessage m;
            m.name = i == 0 ? "TOB_Q_L_SECTOR_SCAN_SET_RANGE" : "TOB_Q_L_SECTOR_SCAN_SET_STEP";
            m.value = i == 0 ? wipeSteps : static_cast<uint32_t>(i - 1);
            return m;
        },
        callback, context);
    return wipeResult;
}

// The common path of scans and wipes: logs the call, counts itself as inside, sends the messages
// in order on the calling thread, and stops once where holdScans asked.
void ScriptedCore::run(const std::string& line, size_t count,
                       const std::function<ScriptedMessage(size_t)>& message, UserInterfaceCallback callback,
                       void* context) {
    size_t holdAfter = 0;
    bool holding = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(line);
        ++inside_;
        holding = holding_;
        holdAfter = holdAfter_;
    }
    // The loop runs one turn past the last message so that a hold can also fall after it: with 2
    // messages and a hold after 2, both are sent before the run waits.
    for (size_t i = 0; i <= count; ++i) {
        if (holding && i == holdAfter) {
            std::unique_lock<std::mutex> hold(lock_);
            ++held_;
            changed_.notify_all();
            changed_.wait(hold, [this] { return !holding_; });
            --held_;
        }
        if (i == count) break;
        // The lock is not held here, so the callback may call back into the core, whose logging
        // takes the same lock.
        sendMessage(callback, message(i), context);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // From here on the destructor may go ahead, so nothing of the script is used after the lock is
    // released.
    --inside_;
    changed_.notify_all();
}

} // namespace apptest
