// The known-header data file "Contents/FileHeader/QLHeaders.dat": its fixed layout, and the loader that
// turns it into nine _DatRecord records before each signature scan.
//
// Layout: the magic "QLDATVer1" and a zero byte, four version digits, then nine records of
//   4 + 2 reserved bytes, E extension bytes, 2 reserved, D description bytes, 2 + 2 reserved, H header
//   bytes, 1 reserved
// where (E, D, H) are fixed per record position (kKnownHeaderLayout), never read from the file.
#pragma once

#include "DatRecord.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

namespace carving {

struct KnownHeaderLengths {
    int16_t extension;
    int16_t description;
    int16_t header;
};

inline constexpr int kKnownHeaderCount = 9;
inline constexpr KnownHeaderLengths kKnownHeaderLayout[kKnownHeaderCount] = {
    {3, 19, 2}, {4, 9, 3}, {3, 9, 3}, {3, 8, 4}, {3, 11, 2}, {4, 9, 4}, {4, 9, 4}, {3, 13, 8}, {3, 8, 4},
};
inline constexpr char kKnownHeadersMagic[10] = {'Q', 'L', 'D', 'A', 'T', 'V', 'e', 'r', '1', '\0'};
inline constexpr size_t kKnownHeadersPrefix = 14; // magic + version digits
inline constexpr size_t kKnownHeaderFixedBytes = 13;
inline constexpr char kKnownHeadersRelativePath[] = "FileHeader/QLHeaders.dat";

// Size in the file of the record at `index` (0-based).
constexpr size_t KnownHeaderRecordSize(int index) {
    const KnownHeaderLengths& l = kKnownHeaderLayout[index];
    return kKnownHeaderFixedBytes + size_t(l.extension) + size_t(l.description) + size_t(l.header);
}

// The bytes the loader uses: everything up to the end of the ninth record (290).
constexpr size_t KnownHeadersFileSize() {
    size_t size = kKnownHeadersPrefix;
    for (int i = 0; i < kKnownHeaderCount; ++i)
        size += KnownHeaderRecordSize(i);
    return size;
}

// The data file in the application folder ("" when there is no application folder).
std::string KnownHeadersPath();

// Empties `headers` (releasing any buffers still held) and loads the nine records of the file at `path`.
// 0 on success; 8 when the file is missing or unreadable, shorter than its nine records, has a wrong magic,
// or holds an extension text that is not printable or contains '/' or "..". On 8 the list is empty.
// A zero byte inside a text field ends that text; the whole fixed field is consumed. The engine empties its
// carving results itself before it calls this, whatever the outcome.
uint32_t CreateListofKnownHeaders(std::list<_DatRecord>& headers, const std::string& path);
// The same from KnownHeadersPath().
uint32_t CreateListofKnownHeaders(std::list<_DatRecord>& headers);

// Releases the buffers of every record and leaves the records with null pointers (the next load empties
// the list). Safe to call twice.
void FreeListOfHeaders(std::list<_DatRecord>& headers);

} // namespace carving
