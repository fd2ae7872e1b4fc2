// CFATFileSystem: the current directory entry, the gathered long name and FAT times.
//
// Implementation notes:
// - Slots stand on disk last part first, so each slot goes in front of what was gathered. Nothing of a
//   slot is checked (order, checksum, deletion), so orphan slots attach to the next short entry; the
//   buffers keep their front when they are full, which is the part that belongs to that entry.
// - The narrow form is UTF-8, made afresh from the gathered units after each slot: a surrogate pair may
//   stand across two slots, and only the units in reading order show it. It ends at the name's 0x0000
//   unit (what orphan slots behind it hold is not part of the name); a 0x0000 unit inside the name and
//   every '/' become '_', in the wide form '/' too, so a name can neither end early nor add a path level.
#include "FATFileSystem.h"

#include <string>

void CFATFileSystem::ParseDirectoryEntry(const uint8_t* entry) {
    m_CurrentEntry = fat::ParseDirEntry(entry);
}

namespace {

// After each group of units the wide text is cut at its last 0xFFFF, and again while 0xFFFF stands
// right before the cut.
void CutPadding(std::wstring& wide) {
    const size_t last = wide.rfind(wchar_t(0xFFFF));
    if (last == std::wstring::npos) return;
    wide.resize(last);
    while (!wide.empty() && wide.back() == wchar_t(0xFFFF))
        wide.pop_back();
}

} // namespace

void CFATFileSystem::ParseLongFileEntry(const uint8_t* slot) {
    const auto units = fat::LongNameUnits(slot);

    bool ended = false;
    std::u16string gathered = fat::SlotNameUnits(units, ended);
    if (!ended) gathered.append(m_LongNameUnits);
    if (gathered.size() > fat::kMaxGatheredUnits) gathered.resize(fat::kMaxGatheredUnits);
    m_LongNameUnits = std::move(gathered);
    const std::string narrow = fat::NarrowLongName(m_LongNameUnits);
    m_strLongName.AssignCopy(int(narrow.size()), narrow.data());

    std::wstring wide;
    static constexpr size_t kGroupEnds[] = {5, 11, 13};
    size_t unit = 0;
    for (size_t groupEnd : kGroupEnds) {
        for (; unit < groupEnd; ++unit) {
            const uint16_t u = units[unit];
            if (u != 0) wide.push_back(u == '/' ? wchar_t('_') : wchar_t(u));
        }
        CutPadding(wide);
    }
    wide.append(m_wszLongName);
    if (wide.size() > fat::kMaxWideLongName) wide.resize(fat::kMaxWideLongName);
    wide.copy(m_wszLongName, wide.size());
    m_wszLongName[wide.size()] = L'\0';
}

void CFATFileSystem::ClearLongName() {
    m_LongNameUnits.clear();
    m_strLongName = "";
    m_wszLongName[0] = L'\0';
}

void CFATFileSystem::GetCTimeForDirEntry(uint16_t time, uint16_t date, CGoodTime& result) {
    int seconds = 2 * (time & 0x1F);
    int minutes = (time >> 5) & 0x3F;
    int hours = (time >> 11) & 0x1F;
    int day = date & 0x1F;
    int month = (date >> 5) & 0x0F;
    const int year = 1980 + ((date >> 9) & 0x7F); // 1980 to 2107: always valid
    if (day < 1) day = 1;
    if (month < 1 || month > 12) month = 1;
    if (hours > 23) hours = 1;
    if (minutes > 59) minutes = 1;
    if (seconds > 58) seconds = 1;
    result = CGoodTime(year, month, day, hours, minutes, seconds, -1);
}

CStringA CFATFileSystem::CurrentDisplayName() const {
    return HasLongName() ? fat::LongNameText(m_strLongName) : fat::ShortDisplayName(m_CurrentEntry);
}
