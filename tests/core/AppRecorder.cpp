// AppRecorder: the recording application callback.
#include "AppRecorder.h"

#include <sstream>

namespace coretest {

namespace {

// Top of a chain of recorders linked through previous_. Access is not synchronised, so build and
// destroy recorders while no callback can be running.
AppRecorder* g_current = nullptr;

// A message that arrives when no recorder is alive is dropped.
void Record(_Message1 message, _DataRecoverd* data) {
    if (g_current) g_current->OnMessage(message, data);
}

// A batch arrives as an opaque pointer to an array of record pointers. Nothing checks the type, so
// the caller must choose it from the message name.
template <typename Record> Record* const* Pointers(_DataRecoverd* data) {
    return reinterpret_cast<Record* const*>(data);
}

} // namespace

// The values are matched to QuickCopy by position. The first three are all strings, so a changed
// order would compile and mix them up.
QuickCopy CopyOf(const _FindFileStructsQuick& r) {
    return {r.m_strName.GetString(),
            r.m_strFolder.GetString(),
            r.m_strLongName.GetString(),
            r.m_ullFirstCluster,
            r.m_byFolder,
            r.m_dwSize,
            r.m_dwSectorCount};
}

ScannedCopy CopyOf(const _FindScannedFileStruct& r) {
    return {r.m_strName.GetString(), r.m_dwStartSectorLow, r.m_dwStartSectorHigh, r.m_dwSize};
}

AppRecorder::AppRecorder() : previous_(g_current) {
    g_current = this;
}

// Destroy recorders in the reverse order of building, since a newer one keeps a pointer to the one
// before it.
AppRecorder::~AppRecorder() {
    if (g_current == this) g_current = previous_;
}

UserInterfaceCallback AppRecorder::Callback() {
    return &Record;
}

// For a batch, the message value is the number of record pointers in data, and each must be valid
// during the call.
void AppRecorder::OnMessage(const _Message1& message, _DataRecoverd* data) {
    Received r;
    r.name = message.m_pszName ? message.m_pszName : "(null)";
    r.value = message.m_dwValue;
    r.text = message.m_strText.GetString();
    r.context = message.m_pContext;
    // Kept apart from the record lists, so a batch without data can be told from one with zero
    // records.
    r.dataNull = data == nullptr;
    if (data && r.name == "finished scan") {
        for (uint32_t i = 0; i < r.value; ++i) {
            const _FindFileStructs* record = Pointers<_FindFileStructs>(data)[i];
            r.foundAt.push_back(record);
            r.found.push_back(testsupport::CopyFound(*record));
        }
    } else if (data && r.name.rfind("Quick Fat", 0) == 0) {
        // Searching from position 0 only makes this a prefix test, which covers the Fat32, Fat16
        // and Fat12 names.
        for (uint32_t i = 0; i < r.value; ++i) {
            const _FindFileStructsQuick* record = Pointers<_FindFileStructsQuick>(data)[i];
            r.quickAt.push_back(record);
            r.quick.push_back(CopyOf(*record));
        }
    } else if (data && r.name == "finished adv Scan") {
        for (uint32_t i = 0; i < r.value; ++i) {
            const _FindScannedFileStruct* record = Pointers<_FindScannedFileStruct>(data)[i];
            r.scannedAt.push_back(record);
            r.scanned.push_back(CopyOf(*record));
        }
    }
    messages_.push_back(std::move(r));
    // The hook runs after the push, so it can query this recorder. Its reference points into the
    // vector and may dangle once another message is recorded or Clear is called.
    if (onMessage) onMessage(messages_.back());
}

std::vector<std::string> AppRecorder::Names() const {
    std::vector<std::string> names;
    for (const Received& r : messages_)
        names.push_back(r.name);
    return names;
}

// Searches from the newest message back. The pointer is good only until the next message or Clear.
const Received* AppRecorder::Last(const std::string& name) const {
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

size_t AppRecorder::Count(const std::string& name) const {
    size_t n = 0;
    for (const Received& r : messages_)
        n += r.name == name;
    return n;
}

std::string AppRecorder::Dump() const {
    std::ostringstream out;
    for (const Received& r : messages_) {
        out << '"' << r.name << "\" value=" << r.value << " text=\"" << r.text << "\" context=" << r.context
            << (r.dataNull ? "" : " data") << '\n';
        for (const testsupport::FoundFile& f : r.found)
            out << "    " << f.folderPath << f.name << " size=" << f.size << " cluster=" << f.firstCluster
                << '\n';
        // The flag is a uint8_t, which a stream would print as a character without the cast to
        // int.
        for (const QuickCopy& q : r.quick)
            out << "    " << q.folder << q.name << " size=" << q.size << " cluster=" << q.firstCluster
                << " folder=" << int(q.folderFlag) << '\n';
        for (const ScannedCopy& s : r.scanned)
            out << "    " << s.name << " start=" << s.startLow << "/" << s.startHigh << " size=" << s.size
                << '\n';
    }
    return out.str();
}

} // namespace coretest
