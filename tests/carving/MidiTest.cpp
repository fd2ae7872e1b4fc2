// The standard MIDI file walk: chunk by chunk from the header's end, "MTrk" chunks counted, other chunks
// skipped, "MTrk" bytes inside track data ignored; the 40,960-sector bound; and a large candidate read
// one sector per chunk header through the sector-sized source (counted by the process's read calls).
#include "CarvingFixture.h"
#include "GeneratedSamples.h"
#include "Skips.h"

#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using carving::CarvingState;
using carvingtest::Append;
using carvingtest::CarvingImage;

constexpr uint64_t kS = 6;
constexpr uint32_t kB = 512;

struct Chunk {
    std::string type;
    uint32_t size;
    std::string data = ""; // written at the start of the chunk's data, the rest is zeros
};

// MThd of `headerSize` bytes (6 in every file written to the standard) announcing `tracks`, then chunks.
std::vector<uint8_t> Midi(uint16_t tracks, const std::vector<Chunk>& chunks, uint32_t headerSize = 6) {
    std::vector<uint8_t> m = carvingtest::Bytes("MThd");
    carvingtest::PutBE32(m, 4, headerSize);
    carvingtest::PutBE16(m, 8, 1); // format 1
    carvingtest::PutBE16(m, 10, tracks);
    carvingtest::PutBE16(m, 12, 96); // ticks per quarter note
    m.resize(8 + headerSize);
    for (const Chunk& c : chunks) {
        size_t at = m.size();
        Append(m, c.type);
        carvingtest::PutBE32(m, at + 4, c.size);
        std::vector<uint8_t> data(c.size, 0);
        std::copy(c.data.begin(), c.data.end(), data.begin());
        Append(m, data);
    }
    return m;
}

uint32_t Carve(const std::vector<uint8_t>& file, size_t trailingZeros = 0) {
    CarvingImage image(kB, carvingtest::SectorsFor(kB, kS, file.size() + trailingZeros, 16));
    image.PlaceFile(kS, file);
    return carving::Check_Mid(image.State(), MakeULarge(kS));
}

TEST(MidiWalk, SumsTheChunksItWalks) {
    const std::string end = std::string("\x00\xFF\x2F\x00", 4);
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        uint64_t expected;
    };
    const Row rows[] = {
        {"two tracks of 100 and 200 bytes", Midi(2, {{"MTrk", 100}, {"MTrk", 200}}), 330},
        {"MTrk bytes inside track data",
         Midi(2, {{"MTrk", 100, std::string("MTrk\0\0\0\x04", 8) + end}, {"MTrk", 200, "MTrkMTrk"}}), 330},
        {"an unknown chunk between the tracks", Midi(2, {{"MTrk", 100}, {"XFIH", 40}, {"MTrk", 200}}), 378},
        {"a chunk behind the last track is not part of the file",
         Midi(2, {{"MTrk", 100}, {"MTrk", 200}, {"XFKM", 40}}), 330},
        {"a header of 0 tracks ends after the first", Midi(0, {{"MTrk", 64}, {"MTrk", 200}}), 14 + 8 + 64},
        {"a longer header", Midi(1, {{"MTrk", 64}}, 10), 18 + 8 + 64},
        {"fewer tracks than announced", Midi(3, {{"MTrk", 100}, {"MTrk", 200}}), 330},
        {"no track at all", Midi(1, {{"XFIH", 40}}), 0},
        {"an empty track", Midi(1, {{"MTrk", 0}}), 22},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, Carve(row.file, 4096));
    }
}

TEST(MidiWalk, BoundOf40960Sectors) {
    const uint64_t limit = uint64_t(kB) * 40960; // S and the 40,959 sectors after it
    struct Row {
        const char* what;
        uint32_t trackSize;
        uint64_t expected;
    };
    const Row rows[] = {
        {"ending at the bound", uint32_t(limit - 22), limit},
        {"one byte past it", uint32_t(limit - 21), 0},
        {"a size that would wrap a 32-bit sum", 0xFFFFFFF0u, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CarvingImage image(kB, kS + 40970);
        std::vector<uint8_t> head = Midi(1, {});
        Append(head, carvingtest::Bytes("MTrk"));
        carvingtest::PutBE32(head, head.size(), row.trackSize);
        image.PlaceFile(kS, head);
        EXPECT_EQ(row.expected, carving::Check_Mid(image.State(), MakeULarge(kS)));
    }
}

TEST(MidiWalk, HeaderByteOrderAndMessage) {
    CarvingImage image(kB, 16);
    CarvingState& st = image.State();
    image.PlaceFile(kS, carvingtest::Bytes("MThe\x00\x00\x00\x06"));
    st.Byteorder = 0x4949;
    st.PresentSectorNo = 9;
    EXPECT_EQ(0u, carving::Check_Mid(st, MakeULarge(kS)));
    EXPECT_EQ(0, st.Byteorder);
    EXPECT_EQ(9u, st.PresentSectorNo);
    ASSERT_EQ(1u, carvingtest::RecordedCalls().size());
    EXPECT_EQ(13u, carvingtest::RecordedCalls()[0].fourth);
}

// The process's read calls and bytes so far (/proc/self/io), or false when the kernel does not tell.
bool ReadCounters(uint64_t& calls, uint64_t& bytes) {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    bool gotCalls = false, gotBytes = false;
    while (io >> key >> value) {
        if (key == "syscr:") calls = value, gotCalls = true;
        if (key == "rchar:") bytes = value, gotBytes = true;
    }
    return gotCalls && gotBytes;
}

TEST(MidiWalk, LargeCandidateReadsOneSectorPerChunkHeader) {
    // 40 tracks of 120,000 bytes (4.8 MB); the engine's own sector source is made one chunk (2,048
    // sectors) long, as during a scan. Only the sector-sized source may be read, once per chunk header.
    constexpr int kTracks = 40;
    constexpr uint32_t kTrackSize = 120000;
    CarvingImage image(kB, kS + kTracks * (kTrackSize / kB + 1) + 16);
    std::vector<uint8_t> head = Midi(kTracks, {});
    image.PlaceFile(kS, head);
    uint64_t pos = head.size();
    for (int t = 0; t < kTracks; ++t) {
        std::vector<uint8_t> chunk = carvingtest::Bytes("MTrk");
        carvingtest::PutBE32(chunk, 4, kTrackSize);
        image.Place(kS, pos, chunk);
        pos += 8 + kTrackSize;
    }
    CarvingState& st = image.State();
    st.EngineSector->UpdateBufferSize(2048 * kB);

    uint64_t calls0 = 0, bytes0 = 0, calls1 = 0, bytes1 = 0;
    if (!ReadCounters(calls0, bytes0))
        QUENLO_SKIP_FOR_MACHINE(testsupport::MachineLack::kProcSelfIo) << "no read counters";
    uint32_t length = carving::Check_Mid(st, MakeULarge(kS));
    ASSERT_TRUE(ReadCounters(calls1, bytes1));
    EXPECT_EQ(pos, length);
    // One read for S and one per chunk header (a header over a sector end takes two); /proc reads add a few.
    EXPECT_LE(calls1 - calls0, uint64_t(2 * kTracks + 8));
    EXPECT_LE(bytes1 - bytes0, uint64_t(2 * kTracks + 2) * kB + 8192) << "reads larger than a sector";
}

} // namespace
