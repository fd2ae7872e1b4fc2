// The fake plug-in's script: reading the lines and sending them through the receivers' types.
//
// The lists a message points at are this module's, kept until the next message (as a plug-in keeps its
// results); arrays of found files are made with new[] and handed over. Device paths are kept in this
// module's own set, as a plug-in interns its own, so they die with the module.
#include "FakeScript.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakescript {

namespace {

// Turns the script file into calls of the host's callbacks and into return values. Read parses the
// file into Line values; Answer picks a number from the "return" lines, while the Send functions
// pick their receiver's lines, build the records and call the callback once per line. The file is
// parsed afresh on each of these calls, so a script changed between two calls takes effect at the
// second. Quick and carved lists sit in static vectors that the next message overwrites, found
// arrays are new allocations given to the receiver, and device paths stay in a set until the
// module goes.
struct Line {
    std::string receiver, name;
    std::map<std::string, std::string> args; // argument number -> value
    std::vector<std::vector<std::string>> found, entries, carved;
    bool list = false;
    int answer = 0; // of a "return" line
};

// A stable copy of a device path that lives as long as this module.
char* KeptPath(const char* path) {
    // Set nodes do not move when others are inserted, so pointers given out earlier stay valid,
    // and a repeated path yields the same pointer. The text is a set key despite the cast: a
    // receiver must not write through it.
    static std::set<std::string> paths;
    return const_cast<char*>(paths.insert(path).first->c_str());
}

// Keeps empty parts and returns at least one: "a||b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // At the last part at is npos; the count is then larger than what remains and substr stops
        // at the end of the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// \xHH escapes undone.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs both digits present: "\x41" at the very end passes with i + 3 as its last index,
        // while a cut-off "\x4" is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += char(std::strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
            // Three here and one from the loop step past the four characters of the escape.
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Base 0 lets the prefix choose: "0x10" is 16, "10" is 10, and a leading 0 alone means octal, so
// "010" is 8. Empty text gives 0.
uint64_t Number(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 0);
}

// Splits before undoing escapes, so "\x3B" puts a semicolon inside a field without ending it. The
// resize pads missing fields with empty texts and drops extra ones, which lets callers index up to
// count - 1 unchecked.
std::vector<std::string> Fields(const std::string& value, size_t count) {
    std::vector<std::string> fields = Split(value, ';');
    fields.resize(count);
    for (std::string& field : fields)
        field = Unescape(field);
    return fields;
}

// An unset variable or a file that cannot be opened gives no lines, so the fake then sends nothing
// and answers 0.
std::vector<Line> Read() {
    std::vector<Line> lines;
    const char* path = std::getenv("QUENLO_FAKE_PLUGIN_SCRIPT");
    if (!path || !*path) return lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        // Requiring a '|' also guarantees that parts[1] exists below.
        if (text.empty() || text[0] == '#' || text.find('|') == std::string::npos) continue;
        const std::vector<std::string> parts = Split(text, '|');
        Line line;
        line.receiver = parts[0];
        line.name = Unescape(parts[1]);
        if (line.receiver == "return") {
            line.answer = parts.size() > 2 ? int(std::strtol(parts[2].c_str(), nullptr, 0)) : 0;
            lines.push_back(std::move(line));
            continue;
        }
        for (size_t i = 2; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            const size_t eq = part.find('=');
            const std::string key = part.substr(0, eq);
            // Without '=' the whole part is the key and the value is empty, which is how a bare
            // "list" gets through.
            const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
            if (key == "found")
                line.found.push_back(Fields(value, 6));
            else if (key == "entry")
                line.entries.push_back(Fields(value, 7));
            else if (key == "carved")
                line.carved.push_back(Fields(value, 3));
            else if (key == "list")
                line.list = true;
            else
                line.args[key] = Unescape(value);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string Text(const Line& line, const char* key) {
    auto it = line.args.find(key);
    return it == line.args.end() ? std::string() : it->second;
}

// The fallback applies only when the key is absent; "8=" is present and reads as 0.
uint64_t Value(const Line& line, const char* key, uint64_t fallback = 0) {
    auto it = line.args.find(key);
    return it == line.args.end() ? fallback : Number(it->second);
}

// Argument 12: null unless the line names a device.
char* DeviceArgument(const Line& line) {
    // "12=" with no text gives a pointer to an empty string, not null, so both cases can be
    // scripted.
    auto it = line.args.find("12");
    return it == line.args.end() ? nullptr : KeptPath(it->second.c_str());
}

// The array of found files a line hands over, or null.
_FindFileStructs* FoundArray(const Line& line, const char* devicePath) {
    if (line.found.empty() && !line.list) return nullptr;
    // With "list" and no records this is a zero-length array, whose pointer is still not null; the
    // receiver can tell it from no array at all.
    auto* array = new _FindFileStructs[line.found.size()];
    for (size_t i = 0; i < line.found.size(); ++i) {
        const std::vector<std::string>& f = line.found[i];
        _FindFileStructs& record = array[i];
        record.m_strName = f[0].c_str();
        record.m_strFolderPath = f[1].c_str();
        record.m_ullFirstCluster = Number(f[2]);
        record.m_strLongName = f[3].c_str();
        record.m_dwSize = uint32_t(Number(f[4]));
        record.m_dwSectorCount = uint32_t(Number(f[5]));
        // Interned rather than pointing at the caller's text, so the record stays readable after a
        // later start replaces the kept path.
        record.m_pszDevicePath = devicePath ? KeptPath(devicePath) : nullptr;
    }
    return array;
}

std::vector<_ScanResult>& QuickList() {
    static std::vector<_ScanResult> list;
    return list;
}

std::vector<_AdvanvedScan>& CarvedList() {
    static std::vector<_AdvanvedScan> list;
    return list;
}

std::vector<_ScanResult>* EntryList(const Line& line) {
    std::vector<_ScanResult>& list = QuickList();
    // Cleared before the null return too, so a message without records still empties the list the
    // previous one pointed at.
    list.clear();
    if (line.entries.empty() && !line.list) return nullptr;
    for (const std::vector<std::string>& e : line.entries) {
        _ScanResult record;
        std::memset(record.m_szShortName, 0, sizeof record.m_szShortName);
        // Copies at most 11 bytes and leaves the rest zero. Using the string's own size rather
        // than a terminator lets a scripted "\x00" inside the name through.
        std::memcpy(record.m_szShortName, e[0].data(), std::min<size_t>(e[0].size(), 11));
        record.m_byAttribute = uint8_t(Number(e[1]));
        record.m_dwSize = uint32_t(Number(e[2]));
        // The script gives the two 16-bit halves separately: high 1 and low 2 stand for cluster
        // 65538.
        record.m_wFirstClusterHigh = uint16_t(Number(e[3]));
        record.m_wFirstClusterLow = uint16_t(Number(e[4]));
        record.m_strFolderPath = e[5].c_str();
        record.m_strLongName = e[6].c_str();
        list.push_back(record);
    }
    return &list;
}

// Same rules as EntryList, on a list of its own: null without records unless the line says "list",
// and valid only until the next carved message.
std::vector<_AdvanvedScan>* Carved(const Line& line) {
    std::vector<_AdvanvedScan>& list = CarvedList();
    list.clear();
    if (line.carved.empty() && !line.list) return nullptr;
    for (const std::vector<std::string>& c : line.carved) {
        _AdvanvedScan file;
        file.m_strName = c[0].c_str();
        file.m_StartSector = MakeULarge(Number(c[1]));
        file.m_dwSize = uint32_t(Number(c[2]));
        list.push_back(file);
    }
    return &list;
}

// An explicit count wins even if it disagrees with the records, so "8=5" beside two found records
// announces five.
uint32_t CountOf(const Line& line, const char* key, size_t records) {
    return uint32_t(Value(line, key, records));
}

} // namespace

// The last matching line wins: with 7 and then 3 scripted for one export, the answer is 3.
int Answer(const char* exportName) {
    int answer = 0;
    for (const Line& line : Read())
        if (line.receiver == "return" && line.name == exportName) answer = line.answer;
    return answer;
}

void SendFileLines(FileFoundCallback callback, const char* devicePath) {
    // Leaving before any line is read also means no found array is allocated that nobody would
    // receive.
    if (!callback) return;
    for (const Line& line : Read()) {
        if (line.receiver != "file") continue;
        const CGoodTime none;
        // From the call on, the array is the receiver's; nothing here frees it.
        _FindFileStructs* found = FoundArray(line, devicePath);
        callback(CStringA(line.name.c_str()), CStringA(Text(line, "2").c_str()),
                 CStringA(Text(line, "3").c_str()), Value(line, "4"), uint8_t(Value(line, "5")), none,
                 MakeULarge(Value(line, "7")), CountOf(line, "8", line.found.size()),
                 CStringA(Text(line, "9").c_str()), none, uint32_t(Value(line, "11")), DeviceArgument(line),
                 CStringA(Text(line, "13").c_str()), nullptr, nullptr, nullptr, found);
    }
}

void SendQuickLines(QuickScanCallback callback, const char* devicePath) {
    if (!callback) return;
    for (const Line& line : Read()) {
        if (line.receiver != "quick") continue;
        const CGoodTime none;
        // "list" sends the array with "Quick Fat12", which carries one, and the list with the others.
        const bool fat12 = line.name == "Quick Fat12";
        // A "Quick Fat12" line gets a list only if it has entries of its own, so its "list" key
        // cannot produce an empty one.
        std::vector<_ScanResult>* entries = fat12 && line.entries.empty() ? nullptr : EntryList(line);
        // The mirror case: under another name the array is sent only with found records.
        // "quick|Quick Fat12|list" thus sends an empty array and a null list.
        _FindFileStructs* found = !fat12 && line.found.empty() ? nullptr : FoundArray(line, devicePath);
        // The default count follows the list when there is one, otherwise the found records.
        const size_t records = entries ? entries->size() : line.found.size();
        callback(CStringA(line.name.c_str()), CStringA(Text(line, "2").c_str()),
                 CStringA(Text(line, "3").c_str()), Value(line, "4"), uint8_t(Value(line, "5")), none,
                 MakeULarge(Value(line, "7")), CountOf(line, "8", records), CStringA(Text(line, "9").c_str()),
                 none, uint32_t(Value(line, "11")), DeviceArgument(line), CStringA(Text(line, "13").c_str()),
                 nullptr, nullptr, nullptr, entries, found);
    }
}

void SendAdvLines(AdvScanCallback callback) {
    if (!callback) return;
    for (const Line& line : Read()) {
        if (line.receiver != "adv") continue;
        // Points at the static list, so the receiver must copy what it needs before the next "adv"
        // line is sent.
        std::vector<_AdvanvedScan>* carved = Carved(line);
        callback(CStringA(line.name.c_str()), MakeULarge(Value(line, "2")),
                 CountOf(line, "3", line.carved.size()), MakeULarge(Value(line, "4")),
                 uint32_t(Value(line, "5")), uint32_t(Value(line, "6")), carved);
    }
}

} // namespace fakescript
