// FakeCore: recording receivers for the plug-in callbacks.
#include "FakeCore.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// The lock covers the pointer, not the object behind it. Current() returns after releasing it, so
// a FakeCore must outlive every callback still running on a plug-in's thread.
std::mutex g_currentLock; // protects g_current
FakeCore* g_current = nullptr;

FakeCore* Current() {
    std::lock_guard<std::mutex> hold(g_currentLock);
    return g_current;
}

// Copies up to the first null character; anything after an embedded null is lost.
std::string Text(const CStringA& s) {
    return std::string(s.GetString());
}

// Null and an empty text give the same result here, which is why the call records keep separate
// null flags.
std::wstring Wide(const wchar_t* s) {
    return s ? std::wstring(s) : std::wstring();
}

// The array reference fixes the length at 256, and wcsnlen stops there, so a field filled to the
// end without a terminator is not read beyond its bounds.
std::wstring WideField(const wchar_t (&field)[256]) {
    return std::wstring(field, wcsnlen(field, 256));
}

// The structure starts zeroed, so any member GetLocalTm does not set is 0 instead of undefined.
tm TimeOf(const CGoodTime& time) {
    tm t{};
    time.GetLocalTm(&t);
    return t;
}

// The part common to both found-file receivers. Everything is copied into owned strings while the
// call lasts, since the plug-in may reuse its buffers afterwards. The two times of the call are
// not passed in and so are not recorded.
FileFoundCall Slots(const CStringA& message, const CStringA& second, const CStringA& folder, uint64_t cluster,
                    uint8_t directory, _ULARGE_INTEGER sector, uint32_t value, const CStringA& longName,
                    uint32_t size, const char* devicePath, const CStringA& source, const wchar_t* wideName,
                    const wchar_t* wideFolder, const wchar_t* wideLong) {
    FileFoundCall c;
    c.message = Text(message);
    c.secondText = Text(second);
    c.folderPath = Text(folder);
    c.firstCluster = cluster;
    c.directory = directory;
    c.sector = sector.QuadPart;
    c.value = value;
    c.longName = Text(longName);
    c.size = size;
    c.devicePathNull = devicePath == nullptr;
    c.devicePath = devicePath ? devicePath : "";
    c.sourceName = Text(source);
    c.wideNameNull = wideName == nullptr;
    c.wideFolderNull = wideFolder == nullptr;
    c.wideLongNull = wideLong == nullptr;
    c.wideName = Wide(wideName);
    c.wideFolderPath = Wide(wideFolder);
    c.wideLongName = Wide(wideLong);
    // A step needs all five texts equal; a call with the right message but, say, another folder
    // text stays an ordinary call and does not appear in Steps().
    c.isStep = c.message == "Tob_Progress_Step_Up" && c.secondText == c.message &&
               c.folderPath == c.message && c.longName == c.message && c.sourceName == c.message;
    return c;
}

// A plain function has no object of its own, so it looks up the current FakeCore at the time of
// the call and returns without recording when there is none. The null flag is taken before
// OnFileFound, which may release the array.
void ProcessFile(CStringA message, CStringA second, CStringA folder, uint64_t cluster, uint8_t directory,
                 CGoodTime, _ULARGE_INTEGER sector, uint32_t value, CStringA longName, CGoodTime,
                 uint32_t size, char* devicePath, CStringA source, wchar_t* wideName, wchar_t* wideFolder,
                 wchar_t* wideLong, _FindFileStructs* array) {
    FakeCore* core = Current();
    if (!core) return;
    FileFoundCall c = Slots(message, second, folder, cluster, directory, sector, value, longName, size,
                            devicePath, source, wideName, wideFolder, wideLong);
    c.arrayNull = array == nullptr;
    core->OnFileFound(std::move(c), array, nullptr);
}

void ProcessFileQuick(CStringA message, CStringA second, CStringA folder, uint64_t cluster, uint8_t directory,
                      CGoodTime, _ULARGE_INTEGER sector, uint32_t value, CStringA longName, CGoodTime,
                      uint32_t size, char* devicePath, CStringA source, wchar_t* wideName,
                      wchar_t* wideFolder, wchar_t* wideLong, std::vector<_ScanResult>* results,
                      _FindFileStructs* array) {
    FakeCore* core = Current();
    if (!core) return;
    FileFoundCall c = Slots(message, second, folder, cluster, directory, sector, value, longName, size,
                            devicePath, source, wideName, wideFolder, wideLong);
    // Must be set before OnFileFound, which decides by it how the array and the vector are
    // treated.
    c.quick = true;
    c.arrayNull = array == nullptr;
    c.vectorNull = results == nullptr;
    core->OnFileFound(std::move(c), array, results);
}

void ProcessScannedFile(CStringA message, _ULARGE_INTEGER first, uint32_t second, _ULARGE_INTEGER third,
                        uint32_t fourth, uint32_t fifth, std::vector<_AdvanvedScan>* carved) {
    FakeCore* core = Current();
    if (!core) return;
    AdvScanCall c;
    c.message = Text(message);
    c.first = first.QuadPart;
    c.second = second;
    c.third = third.QuadPart;
    c.fourth = fourth;
    c.fifth = fifth;
    c.listNull = carved == nullptr;
    core->OnAdvScan(std::move(c), carved);
}

// The struct comes by value, and CopyFound turns its texts into owned strings, so the record
// depends on nothing of the plug-in's after the return.
void ProcessAdvScannedFile(_tagFindAdvScanFileStruct file, int value) {
    FakeCore* core = Current();
    if (!core) return;
    AdvScanFileCall c;
    c.driveNumber = file.m_byDriveNumber;
    c.driveNumber16 = file.m_wDriveNumber;
    c.startSector = file.m_StartSector.QuadPart;
    c.secondSector = file.m_SecondSector.QuadPart;
    c.file = CopyFound(file.m_File);
    c.value = value;
    core->OnAdvScanFile(std::move(c));
}

// Thumbnails are just counted; the pointer is not looked at.
void ProcessThumb(ThumbInformation*) {
    if (FakeCore* core = Current()) core->OnThumb();
}

} // namespace

namespace {

// The fields both found-file records share, in their order.
template <typename Record> FoundFile CopyShared(const Record& r) {
    // A template because the two record types share field names but are separate structs. The one
    // field in which they differ is filled in by the CopyFound overloads.
    FoundFile f;
    f.name = Text(r.m_strName);
    f.deletionMarker = Text(r.m_strDeletionMarker);
    f.folderPath = Text(r.m_strFolderPath);
    f.firstCluster = r.m_ullFirstCluster;
    f.created = TimeOf(r.m_Created);
    f.entrySector = r.m_EntrySector.QuadPart;
    f.entryOffset = r.m_dwEntryOffset;
    f.longName = Text(r.m_strLongName);
    f.modified = TimeOf(r.m_Modified);
    f.size = r.m_dwSize;
    f.firstText = Text(r.m_strFirstText);
    f.status = r.m_dwStatus;
    f.secondText = Text(r.m_strSecondText);
    f.devicePathNull = r.m_pszDevicePath == nullptr;
    f.devicePath = r.m_pszDevicePath ? r.m_pszDevicePath : "";
    f.sourceName = Text(r.m_strSourceName);
    f.sectorCount = r.m_dwSectorCount;
    f.wideName = WideField(r.m_wszName);
    f.wideFolderPath = WideField(r.m_wszFolderPath);
    return f;
}

} // namespace

// `directory` keeps its default 0 here, just as `attributeClass` does in the other overload, so a
// 0 there says nothing about the record.
FoundFile CopyFound(const _FindFileStructs& r) {
    FoundFile f = CopyShared(r);
    f.attributeClass = r.m_dwAttributeClass;
    return f;
}

FoundFile CopyFound(const _FindFileStruct& r) {
    FoundFile f = CopyShared(r);
    f.directory = r.m_byDirectory;
    return f;
}

QuickRecord CopyQuick(const _ScanResult& r) {
    QuickRecord q;
    q.folderPath = Text(r.m_strFolderPath);
    q.deletionMarker = Text(r.m_strDeletionMarker);
    // The length is capped at 12, so a name without a terminator is not read past that.
    q.shortName = std::string(r.m_szShortName, strnlen(r.m_szShortName, 12));
    q.longName = Text(r.m_strLongName);
    q.entrySector = r.m_EntrySector.QuadPart;
    q.entryOffset = r.m_dwEntryOffset;
    q.size = r.m_dwSize;
    q.clusterHigh = r.m_wFirstClusterHigh;
    q.clusterLow = r.m_wFirstClusterLow;
    q.attribute = r.m_byAttribute;
    return q;
}

// A record of a found-file array as a quick-scan list carries it. The array holds no raw 8.3 name and no
// attribute byte: those come from the entry the record names, read from its device path (in the tests an
// image file) at sectors of `bytesPerSector`.
QuickRecord QuickOfFound(const FoundFile& f, uint64_t bytesPerSector) {
    QuickRecord q;
    q.folderPath = f.folderPath;
    q.deletionMarker = f.deletionMarker;
    q.longName = f.longName;
    q.entrySector = f.entrySector;
    q.entryOffset = f.entryOffset;
    q.size = f.size;
    // Splits the cluster into 16-bit halves as a FAT entry stores it: 70000 becomes high 1 and low
    // 4464. Bits above the 32nd are dropped.
    q.clusterHigh = uint16_t(f.firstCluster >> 16);
    q.clusterLow = uint16_t(f.firstCluster);
    char entry[32] = {};
    std::ifstream device(f.devicePath, std::ios::binary);
    // For sector 19, offset 64 and 512-byte sectors this is byte 9792 of the device.
    device.seekg(std::streamoff(f.entrySector * bytesPerSector + f.entryOffset));
    // True only when all 32 bytes of the entry were read. If the device cannot be opened or ends
    // too early, the short name stays empty and the attribute 0.
    if (device.read(entry, sizeof entry)) {
        // The raw name is 11 characters, padding blanks included and without a dot; byte 11 of a
        // FAT entry is the attribute.
        q.shortName.assign(entry, 11);
        q.attribute = static_cast<uint8_t>(entry[11]);
    }
    return q;
}

// The instances form a chain: the new one becomes current and remembers the one before it, so a
// FakeCore in an inner scope takes over the callbacks for its lifetime.
FakeCore::FakeCore() {
    std::lock_guard<std::mutex> hold(g_currentLock);
    previous_ = g_current;
    g_current = this;
}

// Makes the remembered instance current again. Instances have to be destroyed in the reverse order
// of their construction, as nested scopes do, because `previous_` is a bare pointer.
FakeCore::~FakeCore() {
    std::lock_guard<std::mutex> hold(g_currentLock);
    if (g_current == this) g_current = previous_;
}

// This and the getters below return fixed functions that are bound to no instance; a plug-in that
// keeps the pointer reaches whichever FakeCore is current when it calls.
FileFoundCallback FakeCore::FileFound() {
    return &ProcessFile;
}
QuickScanCallback FakeCore::QuickScan() {
    return &ProcessFileQuick;
}
AdvScanCallback FakeCore::AdvScan() {
    return &ProcessScannedFile;
}
AdvScanFileCallback FakeCore::AdvScanFile() {
    return &ProcessAdvScannedFile;
}
ThumbCallback FakeCore::Thumb() {
    return &ProcessThumb;
}

// Works in three steps: copy the records, store the call under the lock, then run the hook with
// the lock released. The mutex is not recursive, so a hook that asks for FileFoundCalls() or
// Count() would deadlock if the lock were still held.
void FakeCore::OnFileFound(FileFoundCall call, _FindFileStructs* array, std::vector<_ScanResult>* results) {
    if (!call.quick && call.message == "finished scan" && array) {
        // The call's value is the number of records, so the array must hold at least that many.
        for (uint32_t i = 0; i < call.value; ++i)
            call.records.push_back(CopyFound(array[i]));
        delete[] array; // copied, as the core does; the plug-in never touches it again
    }
    // The prefix covers the message of every FAT width. A vector takes precedence and is only
    // read, so it remains the plug-in's; the array is used, and released, when there is no vector.
    if (call.quick && call.message.rfind("Quick Fat", 0) == 0) {
        if (results) {
            for (const _ScanResult& r : *results)
                call.results.push_back(CopyQuick(r));
        } else if (array) {
            for (uint32_t i = 0; i < call.value; ++i) {
                call.records.push_back(CopyFound(array[i]));
                // In this message the first-cluster slot carries the bytes per sector, which
                // QuickOfFound needs to find the entry on the device. Both lists are filled, with
                // matching indexes.
                call.results.push_back(QuickOfFound(call.records.back(), call.firstCluster));
            }
            delete[] array; // copied, as the core does
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Copied rather than moved, because the hook below still needs the call.
        fileFound_.push_back(call);
    }
    if (onFileFound) onFileFound(call);
}

void FakeCore::OnAdvScan(AdvScanCall call, std::vector<_AdvanvedScan>* carved) {
    if (carved && call.message == "finished adv Scan") {
        // `carved` and `carvedSizes` run in parallel: index i of both describes the same file. The
        // list itself is not released.
        for (const _AdvanvedScan& a : *carved) {
            call.carved.emplace_back(Text(a.m_strName), a.m_StartSector.QuadPart);
            call.carvedSizes.push_back(a.m_dwSize);
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        advScan_.push_back(call);
    }
    if (onAdvScan) onAdvScan(call);
}

void FakeCore::OnAdvScanFile(AdvScanFileCall call) {
    std::lock_guard<std::mutex> hold(lock_);
    // No hook follows, so the call can be moved into the log.
    advScanFile_.push_back(std::move(call));
}

void FakeCore::OnThumb() {
    std::lock_guard<std::mutex> hold(lock_);
    ++thumbs_;
}

// Returns a copy made under the lock, so a test can walk through it while the plug-in's thread
// goes on adding calls. The helpers below each work on such a copy.
std::vector<FileFoundCall> FakeCore::FileFoundCalls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return fileFound_;
}

std::vector<AdvScanCall> FakeCore::AdvScanCalls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return advScan_;
}

std::vector<AdvScanFileCall> FakeCore::AdvScanFileCalls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return advScanFile_;
}

size_t FakeCore::ThumbCalls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return thumbs_;
}

std::vector<std::string> FakeCore::MessageNames() const {
    std::vector<std::string> names;
    for (const FileFoundCall& c : FileFoundCalls())
        names.push_back(c.message);
    return names;
}

size_t FakeCore::Count(const std::string& message) const {
    size_t n = 0;
    for (const FileFoundCall& c : FileFoundCalls())
        n += c.message == message;
    return n;
}

std::vector<std::string> FakeCore::ProgressPhases() const {
    std::vector<std::string> phases;
    for (const FileFoundCall& c : FileFoundCalls())
        if (c.message == "Progress_Message") phases.push_back(c.secondText);
    return phases;
}

std::vector<std::string> FakeCore::ScannedFolders() const {
    std::vector<std::string> folders;
    // The folder paths of those progress messages whose phase is "SPD", in call order and with
    // repeats kept.
    for (const FileFoundCall& c : FileFoundCalls())
        if (c.message == "Progress_Message" && c.secondText == "SPD") folders.push_back(c.folderPath);
    return folders;
}

std::vector<uint32_t> FakeCore::Steps() const {
    std::vector<uint32_t> steps;
    for (const FileFoundCall& c : FileFoundCalls())
        if (c.isStep) steps.push_back(c.value);
    return steps;
}

bool FakeCore::HasFinishedScan() const {
    return Count("finished scan") > 0;
}

// Each match overwrites the previous one, so the last scan wins even if it found nothing. An empty
// result can also mean that no scan finished; HasFinishedScan() tells the two apart.
std::vector<FoundFile> FakeCore::FinishedScan() const {
    std::vector<FoundFile> records;
    for (const FileFoundCall& c : FileFoundCalls())
        if (c.message == "finished scan") records = c.records;
    return records;
}

// Prints one log after another, so the order between calls of different receivers is not visible.
// Thumbnail calls are left out.
std::string FakeCore::Dump() const {
    std::ostringstream out;
    for (const FileFoundCall& c : FileFoundCalls()) {
        out << (c.quick ? "quick " : "file ") << '"' << c.message << "\" \"" << c.secondText << "\" \""
            << c.folderPath << "\" value=" << c.value;
        if (c.message == "finished scan") {
            out << " records:";
            for (const FoundFile& f : c.records)
                out << "\n    " << f.folderPath << f.name << " size=" << f.size
                    << " cluster=" << f.firstCluster << " marker=" << f.deletionMarker;
        }
        out << '\n';
    }
    for (const AdvScanCall& c : AdvScanCalls())
        out << "adv \"" << c.message << "\" " << c.first << ' ' << c.second << ' ' << c.third << ' '
            << c.fourth << ' ' << c.fifth << '\n';
    for (const AdvScanFileCall& c : AdvScanFileCalls())
        out << "advfile \"" << c.file.name << "\" folder=\"" << c.file.folderPath << "\"\n";
    return out.str();
}

// Empties the logs but leaves the hooks set and this instance current.
void FakeCore::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    fileFound_.clear();
    advScan_.clear();
    advScanFile_.clear();
    thumbs_ = 0;
}

} // namespace testsupport
