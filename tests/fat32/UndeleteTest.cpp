// In-place undelete through each plug-in of the bundle suite, started on the image with the image start as a
// caller would, on copies of real and crafted images: files deleted with mdel come back so that fsck.fat -n
// finds nothing and mtools reads the original bytes (long names of one and two slots, slots in the
// directory's preceding cluster), and every refusal leaves the image byte for byte as it was. On the
// FAT32 engine: the layout the preceding-cluster case relies on, every FAT copy and the entries' top bits,
// the single-entry FAT writer and the long-name step alone.
#include "FAT32FileSystem.h"

#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "PluginSuite.h"
#include "Sha256.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace plugintest;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

// Where a file's short entry lies and what it records, found by the chain lookup (by long name too).
struct Located {
    uint64_t sector = 0;
    uint32_t offset = 0;
    uint32_t firstCluster = 0;
    uint32_t size = 0;
    std::vector<uint8_t> entry; // the 32 bytes; empty when the lookup found nothing
};

// A lookup as the export takes it: device path, file path, and the three results.
using ChainLookup = std::function<int(char*, CStringA, _ULARGE_INTEGER&, uint32_t&, CStringA&)>;

// The lookup's answer for `backslashPath`; a test asserts that `entry` holds 32 bytes before it goes on.
Located Locate(const ChainLookup& lookup, std::string image, const std::string& backslashPath) {
    _ULARGE_INTEGER sector = MakeULarge(0);
    uint32_t offset = 0;
    CStringA chain;
    Located at;
    if (lookup(image.data(), CStringA(backslashPath.c_str()), sector, offset, chain) != 0) return at;
    at.sector = sector.QuadPart;
    at.offset = offset;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint64_t position = at.sector * 512 + offset;
    if (at.sector == 0 || position + 32 > bytes.size()) return at;
    at.entry.assign(bytes.begin() + std::ptrdiff_t(position), bytes.begin() + std::ptrdiff_t(position + 32));
    at.firstCluster = uint32_t(fat::Le16(&at.entry[20])) << 16 | fat::Le16(&at.entry[26]);
    at.size = fat::Le32(&at.entry[28]);
    return at;
}

Located Locate(CFAT32FileSystem& engine, std::string image, const std::string& backslashPath) {
    return Locate(
        [&engine](char* device, CStringA file, _ULARGE_INTEGER& sector, uint32_t& offset, CStringA& chain) {
            return engine.GetClusterChain(device, file, sector, offset, chain);
        },
        image, backslashPath);
}

// RecoverFile's arguments, as the core hands them over from a scan record.
struct Request {
    std::string shortName;
    std::string longName; // only tested for being empty
    std::wstring wideLongName;
    unsigned char singleCluster = 0;
    uint64_t sector = 0;
    uint32_t offset = 0;
    uint32_t sectorCount = 0;
    uint64_t firstCluster = 0;
};

Request RequestFor(const Located& at, const std::string& shortName, const std::wstring& longName) {
    Request r;
    r.shortName = shortName;
    r.longName = std::string(longName.begin(), longName.end());
    r.wideLongName = longName;
    r.sector = at.sector;
    r.offset = at.offset;
    r.sectorCount = (at.size + 511) / 512;
    r.firstCluster = at.firstCluster;
    return r;
}

int Recover(RecoverFileFn recover, const Request& r) {
    return recover(CStringA(r.shortName.c_str()), CStringA(r.longName.c_str()), r.singleCluster, 0, 0,
                   CStringA(), CStringA(), MakeULarge(r.sector), r.offset, r.sectorCount,
                   MakeULarge(r.firstCluster), reinterpret_cast<const char*>(r.wideLongName.c_str()));
}

// The undelete as a caller runs it on an image: the image start (read-only; the undelete reopens the image
// read-write for its writes), RecoverFile, the end. A start that fails answers 1000 + its code.
int RecoverOnImage(const PluginFunctions& api, const std::string& image, const Request& r) {
    if (int rc = api.InitialisePlugInI(CStringA(image.c_str()), nullptr)) return 1000 + rc;
    const int result = Recover(api.RecoverFile, r);
    api.DeInitializePlugIn();
    return result;
}

// The same on the FAT32 engine itself, started with its image start.
int RecoverOnEngine(const std::string& image, const Request& r) {
    CFAT32FileSystem engine;
    if (int rc = engine.Initialize(CStringA(image.c_str()), nullptr)) return 1000 + rc;
    const int result =
        engine.RecoverFile(CStringA(r.shortName.c_str()), CStringA(r.longName.c_str()), r.singleCluster, 0, 0,
                           CStringA(), CStringA(), MakeULarge(r.sector), r.offset, r.sectorCount,
                           MakeULarge(r.firstCluster), reinterpret_cast<const char*>(r.wideLongName.c_str()));
    engine.DeInitialize();
    return result;
}

// The FAT geometry of an image's boot sector, and its FAT entries in every copy.
class ImageFat {
public:
    ImageFat(std::vector<uint8_t>& bytes, FatType type) : bytes_(bytes), type_(type) {}

    uint64_t FirstDataSector() const {
        const uint64_t bps = fat::Le16(&bytes_[11]);
        const uint64_t rootSectors = (uint64_t(fat::Le16(&bytes_[17])) * 32 + bps - 1) / bps;
        return fat::Le16(&bytes_[14]) + uint64_t(bytes_[16]) * SectorsPerFat() + rootSectors;
    }
    uint32_t ClusterOfSector(uint64_t sector) const {
        return uint32_t((sector - FirstDataSector()) / bytes_[13] + 2);
    }
    uint32_t EndMark() const {
        return type_ == FatType::Fat32 ? 0x0FFFFFFF : type_ == FatType::Fat16 ? 0xFFFF : 0xFFF;
    }
    void Set(uint32_t cluster, uint32_t value) {
        for (unsigned copy = 0; copy < bytes_[16]; ++copy) {
            uint8_t* fat = &bytes_[(fat::Le16(&bytes_[14]) + uint64_t(copy) * SectorsPerFat()) * 512];
            if (type_ == FatType::Fat32) {
                Put32(fat + uint64_t(cluster) * 4, value);
            } else if (type_ == FatType::Fat16) {
                fat[uint64_t(cluster) * 2] = uint8_t(value);
                fat[uint64_t(cluster) * 2 + 1] = uint8_t(value >> 8);
            } else {
                uint8_t* p = fat + uint64_t(cluster) * 3 / 2;
                const uint16_t old = uint16_t(p[0] | p[1] << 8);
                const uint16_t now = cluster % 2 == 0 ? uint16_t((old & 0xF000) | (value & 0x0FFF))
                                                      : uint16_t((old & 0x000F) | (value & 0x0FFF) << 4);
                p[0] = uint8_t(now);
                p[1] = uint8_t(now >> 8);
            }
        }
    }
    static void Put32(uint8_t* p, uint32_t value) {
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        p[3] = uint8_t(value >> 24);
    }

private:
    uint64_t SectorsPerFat() const {
        return type_ == FatType::Fat32 ? fat::Le32(&bytes_[36]) : fat::Le16(&bytes_[22]);
    }

    std::vector<uint8_t>& bytes_;
    FatType type_;
};

uint32_t FsInfoFreeCount(const std::string& image) {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint16_t sector = fat::Le16(&bytes[48]);
    return fat::Le32(&bytes[size_t(sector) * 512 + 488]);
}

// The volume the mtools tests share: files with no, one and two long-name slots in the root, and a
// folder whose 12 short entries plus "." and ".." fill its first 512-byte cluster up to two free entries,
// so the next file's two slots end that cluster and its short entry begins the folder's second cluster,
// which mtools takes from behind the files' clusters.
FatImageBuilder MtoolsVolume(FatType type = FatType::Fat32, uint64_t sizeMiB = 40) {
    FatImageBuilder b(type, sizeMiB, 1);
    b.AddFile("/keep.bin", 2000);
    b.AddFile("/PLAIN.TXT", 700);
    b.AddFile("/Photo-01.jpeg", 3000);  // 13 characters: one slot
    b.AddFile("/Photo-001.jpeg", 5000); // 14 characters: two slots
    b.AddFolder("/D");
    for (int i = 1; i <= 12; ++i)
        b.AddFile("/D/F" + std::to_string(i) + ".TXT", 4);
    b.AddFile("/D/Twenty chars long!.bin", 3000);
    b.AddFile("/after.bin", 1500);
    return b;
}

struct RestoreRow {
    const char* name;
    const char* path;
    const char* lookup;      // the deleted entry's name for the chain lookup: its long name, or 0xE5 first
    const char* shortName;   // given in lower case: the restored first character is upper case
    const wchar_t* longName; // L"" for a file without slots
    std::vector<uint8_t>
        orders; // expected sequence bytes, nearest slot first (checked in the entry's sector)
};

void PrintTo(const RestoreRow& row, std::ostream* os) {
    *os << row.name;
}

class RestoreTable : public PluginTable<RestoreRow> {};

TEST_P(RestoreTable, FsckCleanAndOriginalBytes) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    const RestoreRow& row = TableCase();
    FatImageBuilder b = MtoolsVolume(Row().fatType, Row().smallVolumeMiB);
    b.Delete(row.path);
    std::string image = b.Build();
    ASSERT_EQ(FatImageBuilder::CheckImage(image).exitCode, 0);

    const Located at = Locate(api.GetClusterChain, image, row.lookup);
    ASSERT_EQ(at.entry.size(), 32u) << row.lookup << " not found";
    ASSERT_EQ(at.entry[0], 0xE5);
    ASSERT_EQ(RecoverOnImage(api, image, RequestFor(at, row.shortName, row.longName)), 0);

    const testsupport::ToolResult fsck = FatImageBuilder::CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    EXPECT_EQ(FatImageBuilder::ExtractFile(image, row.path), b.OriginalBytes(row.path));
    if (Row().fatType == FatType::Fat32) { // the only type with a free-cluster count (FSInfo)
        EXPECT_EQ(FsInfoFreeCount(image), 0xFFFFFFFFu);
    }

    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint64_t entry = at.sector * 512 + at.offset;
    EXPECT_EQ(bytes[entry], static_cast<uint8_t>(row.shortName[0] & ~0x20));
    for (size_t i = 0; i < row.orders.size(); ++i) {
        ASSERT_GE(at.offset, 32 * (i + 1)) << "slot outside the entry's sector";
        EXPECT_EQ(bytes[entry - 32 * (i + 1)], row.orders[i]) << "slot " << i + 1;
        EXPECT_EQ(bytes[entry - 32 * (i + 1) + 11], 0x0F);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, RestoreTable,
                         OnEveryRow(std::vector<RestoreRow>{
                             RestoreRow{"ShortNameOnly", "/PLAIN.TXT", "\xE5LAIN.TXT", "plain.txt", L"", {}},
                             RestoreRow{"ThirteenCharacters",
                                        "/Photo-01.jpeg",
                                        "Photo-01.jpeg",
                                        "photo-01.jpe",
                                        L"Photo-01.jpeg",
                                        {0x41}},
                             RestoreRow{"FourteenCharacters",
                                        "/Photo-001.jpeg",
                                        "Photo-001.jpeg",
                                        "photo-~1.jpe",
                                        L"Photo-001.jpeg",
                                        {0x01, 0x42}},
                             RestoreRow{"SlotsInPrecedingCluster",
                                        "/D/Twenty chars long!.bin",
                                        "D\\Twenty chars long!.bin",
                                        "twenty~1.bin",
                                        L"Twenty chars long!.bin",
                                        {}}}),
                         RowCaseName<RestoreRow>);

// The row above only counts when the layout is the one it means: the short entry opens a cluster whose
// predecessor in the folder's chain is not the cluster just before it.
TEST(Undelete, SlotsInPrecedingClusterLayout) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = MtoolsVolume();
    b.Delete("/D/Twenty chars long!.bin");
    std::string image = b.Build();
    CFAT32FileSystem engine;
    const Located at = Locate(engine, image, "D\\Twenty chars long!.bin");
    const Located folder = Locate(engine, image, "D");
    ASSERT_EQ(at.entry.size(), 32u) << "the file's entry not found";
    ASSERT_EQ(folder.entry.size(), 32u) << "the folder's entry not found";

    ASSERT_EQ(engine.Initialize(image.data(), nullptr), 0);
    ASSERT_EQ(engine.m_Bpb.sectorsPerCluster, 1);
    EXPECT_EQ(at.offset, 0u);
    const uint64_t entryCluster = at.sector - engine.m_Bpb.overhead + 2;
    uint32_t next = 0;
    ASSERT_EQ(engine.GetIthFATEntry(MakeULarge(folder.firstCluster), next), 0);
    EXPECT_EQ(next, entryCluster) << "the entry's cluster follows the folder's first cluster in the chain";
    EXPECT_NE(entryCluster, folder.firstCluster + 1u) << "the two clusters must not be adjacent";
    engine.DeInitialize();
}

// ---- Refusals: nothing is written, fsck.fat says what it said before. ------------------------------------

struct RefusalRow {
    const char* name;
    std::function<void(Request&, const Located&)> tweak; // applied to the sound request
    int expected;
};

void PrintTo(const RefusalRow& row, std::ostream* os) {
    *os << row.name;
}

class RefusalTable : public PluginTable<RefusalRow> {};

TEST_P(RefusalTable, LeavesTheImageAsItWas) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = MtoolsVolume(Row().fatType, Row().smallVolumeMiB);
    b.Delete("/Photo-001.jpeg");
    std::string image = b.Build();
    const Located at = Locate(api.GetClusterChain, image, "Photo-001.jpeg");
    ASSERT_EQ(at.entry.size(), 32u) << "Photo-001.jpeg not found";
    Request request = RequestFor(at, "photo-~1.jpe", L"Photo-001.jpeg");
    TableCase().tweak(request, at);

    const std::string before = testsupport::Sha256HexOfFile(image);
    EXPECT_EQ(RecoverOnImage(api, image, request), TableCase().expected);
    EXPECT_EQ(testsupport::Sha256HexOfFile(image), before);
    EXPECT_EQ(FatImageBuilder::CheckImage(image).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, RefusalTable,
    OnEveryRow(std::vector<RefusalRow>{
        RefusalRow{"EmptyShortName", [](Request& r, const Located&) { r.shortName = ""; }, 3},
        RefusalRow{"DeletedMarkFirst", [](Request& r, const Located&) { r.shortName = "\xE5X"; }, 3},
        RefusalRow{"BlankFirst", [](Request& r, const Located&) { r.shortName = " X"; }, 3},
        RefusalRow{"DotFirst", [](Request& r, const Located&) { r.shortName = ".X"; }, 3},
        RefusalRow{"WrongFirstCharacterForTheSlots", [](Request& r, const Located&) { r.shortName = "Q"; },
                   3},
        RefusalRow{"TooFewSectors", [](Request& r, const Located&) { r.sectorCount -= 1; }, 3},
        RefusalRow{"TooManySectors", [](Request& r, const Located&) { r.sectorCount += 1; }, 3},
        RefusalRow{"SingleClusterForALargerFile", [](Request& r, const Located&) { r.singleCluster = 1; }, 3},
        RefusalRow{"OtherFirstCluster", [](Request& r, const Located&) { r.firstCluster += 1; }, 3},
        RefusalRow{"OffsetInsideAnEntry", [](Request& r, const Located&) { r.offset += 1; }, 3},
        RefusalRow{"OffsetPastTheSector", [](Request& r, const Located&) { r.offset = 512; }, 3},
        RefusalRow{"BootSector", [](Request& r, const Located&) { r.sector = 0; }, 3},
        RefusalRow{"PastTheVolume", [](Request& r, const Located&) { r.sector = 1ull << 40; }, 3},
        RefusalRow{"LongNameOfMoreSlotsThanStand",
                   [](Request& r, const Located&) {
                       r.wideLongName = std::wstring(40, L'x'); // four slots; two stand there
                   },
                   3},
        RefusalRow{"LongNameBeyond255Units",
                   [](Request& r, const Located&) { r.wideLongName = std::wstring(300, L'x'); }, 3}}),
    RowCaseName<RefusalRow>);

// Byte-level refusals, each on a volume in a state the tools would not leave: fsck's verdict before and
// after is compared, not required to be clean.
struct CraftedRow {
    const char* name;
    // Damages the image bytes and, where the damage changes what a caller would ask, the request.
    std::function<void(std::vector<uint8_t>& image, ImageFat& fat, const Located& at, Request& r)> damage;
    int expected; // kRunInUse: the row's code for a cluster of the run in use
};

constexpr int kRunInUse = -1;

void PrintTo(const CraftedRow& row, std::ostream* os) {
    *os << row.name;
}

class CraftedRefusal : public PluginTable<CraftedRow> {};

TEST_P(CraftedRefusal, LeavesTheImageAsItWas) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = MtoolsVolume(Row().fatType, Row().smallVolumeMiB);
    b.Delete("/Photo-001.jpeg");
    std::string image = b.Build();
    const Located at = Locate(api.GetClusterChain, image, "Photo-001.jpeg");
    ASSERT_EQ(at.entry.size(), 32u) << "Photo-001.jpeg not found";
    Request request = RequestFor(at, "photo-~1.jpe", L"Photo-001.jpeg");
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    ImageFat fat(bytes, Row().fatType);
    TableCase().damage(bytes, fat, at, request);
    testsupport::WriteFileBytes(image, bytes);

    const int fsckBefore = FatImageBuilder::CheckImage(image).exitCode;
    const std::string before = testsupport::Sha256HexOfFile(image);
    const int expected = TableCase().expected == kRunInUse ? Row().runInUseCode : TableCase().expected;
    EXPECT_EQ(RecoverOnImage(api, image, request), expected);
    EXPECT_EQ(testsupport::Sha256HexOfFile(image), before);
    EXPECT_EQ(FatImageBuilder::CheckImage(image).exitCode, fsckBefore);
}

uint8_t& EntryByte(std::vector<uint8_t>& v, const Located& at, int64_t delta) {
    return v[size_t(int64_t(at.sector * 512 + at.offset) + delta)];
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, CraftedRefusal,
    OnEveryRow(std::vector<CraftedRow>{
        CraftedRow{"LiveEntry",
                   [](auto& v, ImageFat&, const Located& at, Request&) { EntryByte(v, at, 0) = 'P'; }, 5},
        CraftedRow{"LongNameSlotAsEntry",
                   [](auto& v, ImageFat&, const Located& at, Request&) { EntryByte(v, at, 11) = 0x0F; }, 5},
        CraftedRow{"FirstClusterInUse",
                   [](auto&, ImageFat& fat, const Located& at, Request&) {
                       fat.Set(at.firstCluster, fat.EndMark());
                   },
                   kRunInUse},
        CraftedRow{"LastClusterInUse",
                   [](auto&, ImageFat& fat, const Located& at, Request&) {
                       fat.Set(at.firstCluster + (at.size + 511) / 512 - 1, fat.EndMark());
                   },
                   kRunInUse},
        CraftedRow{"SlotNotDeleted",
                   [](auto& v, ImageFat&, const Located& at, Request&) { EntryByte(v, at, -64) = 0x42; }, 3},
        CraftedRow{"SlotNotALongNameSlot",
                   [](auto& v, ImageFat&, const Located& at, Request&) { EntryByte(v, at, -32 + 11) = 0x20; },
                   3},
        CraftedRow{"RunPastTheFat",
                   [](auto& v, ImageFat&, const Located& at, Request& r) {
                       ImageFat::Put32(&EntryByte(v, at, 28), 0x7FFFFFFF); // more bytes than the volume holds
                       r.sectorCount = 0x7FFFFFFFu / 512 + 1;
                   },
                   3}}),
    RowCaseName<CraftedRow>);

// The entry's directory cluster marked free in the FAT: only where the root is a cluster chain (a fixed root
// has no cluster).
INSTANTIATE_TEST_SUITE_P(ChainRoot, CraftedRefusal,
                         ::testing::Combine(::testing::ValuesIn(ChainRootRows()),
                                            ::testing::Values(CraftedRow{
                                                "DirectoryClusterFree",
                                                [](auto&, ImageFat& fat, const Located& at, Request&) {
                                                    fat.Set(fat.ClusterOfSector(at.sector), 0);
                                                },
                                                3})),
                         RowCaseName<CraftedRow>);

// A run that meets another file's cluster in its middle, on a crafted volume that is otherwise sound:
// refused, and the other file keeps its chain.
TEST_P(PluginTest, UndeleteRefusesARunWithAClusterOfAnotherFile) {
    FatByteWriter w(Row().fatType);
    const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(4 * 512, 7);
    const FatByteWriter::Placed victim =
        w.AddFile(FatByteWriter::kRoot, "VICTIM.BIN", data, "The victim file.bin");
    w.Delete(victim);
    const std::vector<uint8_t> other(300, 0x5A);
    w.AddFileAt(FatByteWriter::kRoot, "OTHER.BIN", other, {victim.clusters[2]});
    std::string image = dir.Join("volume.img");
    w.SaveTo(image);

    Located at;
    at.sector = victim.entryOffset / 512;
    at.offset = uint32_t(victim.entryOffset % 512);
    at.firstCluster = victim.clusters[0];
    at.size = uint32_t(data.size());
    const std::string before = testsupport::Sha256HexOfFile(image);
    EXPECT_EQ(RecoverOnImage(api, image, RequestFor(at, "victim.bin", L"The victim file.bin")),
              Row().runInUseCode);
    EXPECT_EQ(testsupport::Sha256HexOfFile(image), before);
    if (FatImageBuilder::ToolsAvailable()) {
        EXPECT_EQ(FatImageBuilder::CheckImage(image).exitCode, 0);
        EXPECT_EQ(FatImageBuilder::ExtractFile(image, "/OTHER.BIN"), other);
    }
}

// Every FAT copy gets the chain, and each entry keeps its top 4 bits.
class FatCopies : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FatCopies, ChainInEveryCopyTopBitsKept) {
    testsupport::FatLayout layout = testsupport::FatLayout::For(FatType::Fat32);
    layout.fatCount = GetParam();
    FatByteWriter w(layout);
    const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(3 * 512 - 10, 11);
    const FatByteWriter::Placed file = w.AddFile(FatByteWriter::kRoot, "PIC.RAW", data);
    w.Delete(file);
    for (uint32_t c : file.clusters)
        w.SetFat(c, 0xF0000000); // free: only the low 28 bits count
    testsupport::TempDir dir;
    std::string image = dir.Join("volume.img");
    w.SaveTo(image);

    Located at;
    at.sector = file.entryOffset / 512;
    at.offset = uint32_t(file.entryOffset % 512);
    at.firstCluster = file.clusters[0];
    at.size = uint32_t(data.size());
    ASSERT_EQ(RecoverOnEngine(image, RequestFor(at, "p", L"")), 0);

    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint32_t c = file.clusters[0];
    const std::vector<uint32_t> expected = {0xF0000000 | (c + 1), 0xF0000000 | (c + 2), 0xFFFFFFFF};
    for (unsigned copy = 0; copy < layout.fatCount; ++copy)
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(fat::Le32(&bytes[w.FatOffset(copy) + uint64_t(c + i) * 4]), expected[i])
                << "FAT " << copy << ", cluster " << c + i;
    EXPECT_EQ(bytes[file.entryOffset], 'P');
}

INSTANTIATE_TEST_SUITE_P(Counts, FatCopies, ::testing::Values(1u, 2u, 3u));

// The single-entry FAT writer: a free entry takes the value in every FAT with its top bits kept, an entry
// in use is left alone (and counts as success), a cluster outside the volume is refused.
TEST(Undelete, WriteDataToCluster) {
    FatByteWriter w(FatType::Fat32);
    const uint32_t used = w.Allocate(1)[0];
    w.SetFat(used, 0x0FFFFFFF);
    const uint32_t free = used + 5;
    w.SetFat(free, 0x30000000);
    testsupport::TempDir dir;
    std::string image = dir.Join("volume.img");
    w.SaveTo(image);

    CFAT32FileSystem engine;
    ASSERT_EQ(engine.Initialize(CStringA(image.c_str()), nullptr), 0); // the writer reopens it read-write
    EXPECT_EQ(engine.WriteDataToCluster(MakeULarge(free), 0xFFFFFFF9), 0);
    EXPECT_EQ(engine.WriteDataToCluster(MakeULarge(used), 1234), 0);
    EXPECT_EQ(engine.WriteDataToCluster(MakeULarge(1), 1234), 3);
    EXPECT_EQ(engine.WriteDataToCluster(MakeULarge(uint64_t(w.LastCluster()) + 1), 1234), 3);
    engine.DeInitialize();

    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    for (unsigned copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(fat::Le32(&bytes[w.FatOffset(copy) + uint64_t(free) * 4]), 0x3FFFFFF9u) << "FAT " << copy;
        EXPECT_EQ(fat::Le32(&bytes[w.FatOffset(copy) + uint64_t(used) * 4]), 0x0FFFFFFFu) << "FAT " << copy;
    }
}

// The long-name step alone, as after the short entry got its name back: the slots are numbered, and an
// empty wide name writes nothing.
TEST(Undelete, RecoverLongFileNameAlone) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = MtoolsVolume();
    b.Delete("/Photo-001.jpeg");
    std::string image = b.Build();
    CFAT32FileSystem engine;
    const Located at = Locate(engine, image, "Photo-001.jpeg");
    ASSERT_EQ(at.entry.size(), 32u) << "Photo-001.jpeg not found";
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint64_t entry = at.sector * 512 + at.offset;
    bytes[entry] = 'P';
    testsupport::WriteFileBytes(image, bytes);

    ASSERT_EQ(engine.Initialize(CStringA(image.c_str()), nullptr), 0); // the writer reopens it read-write
    const std::string before = testsupport::Sha256HexOfFile(image);
    const std::wstring none;
    EXPECT_EQ(engine.RecoverLongFileName(MakeULarge(at.sector), at.offset, CStringA(),
                                         reinterpret_cast<const char*>(none.c_str())),
              0);
    EXPECT_EQ(testsupport::Sha256HexOfFile(image), before);
    const std::wstring name = L"Photo-001.jpeg";
    EXPECT_EQ(engine.RecoverLongFileName(MakeULarge(at.sector), at.offset, CStringA(),
                                         reinterpret_cast<const char*>(name.c_str())),
              0);
    engine.DeInitialize();
    bytes = testsupport::ReadFileBytes(image);
    EXPECT_EQ(bytes[entry - 32], 0x01);
    EXPECT_EQ(bytes[entry - 64], 0x42);
}

// The device start opens the image read-only; the undelete reopens it read-write for its writes only, so
// the file comes back after a device start as after an image start, and the source is read-only again.
TEST_P(PluginTest, UndeleteAfterADeviceStartRestoresTheFile) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = MtoolsVolume(Row().fatType, Row().smallVolumeMiB);
    b.Delete("/Photo-001.jpeg");
    std::string image = b.Build();
    const Located at = Locate(api.GetClusterChain, image, "Photo-001.jpeg");
    ASSERT_EQ(at.entry.size(), 32u) << "Photo-001.jpeg not found";
    const Request r = RequestFor(at, "photo-~1.jpe", L"Photo-001.jpeg");

    ASSERT_EQ(api.InitialisePlugInD(image.data(), nullptr), 0);
    EXPECT_EQ(testsupport::WritableDescriptorsOn(image), 0u);
    EXPECT_EQ(Recover(api.RecoverFile, r), 0);
    EXPECT_EQ(testsupport::WritableDescriptorsOn(image), 0u) << "the read-write descriptor is closed again";
    api.DeInitializePlugIn();

    const testsupport::ToolResult fsck = FatImageBuilder::CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    EXPECT_EQ(FatImageBuilder::ExtractFile(image, "/Photo-001.jpeg"), b.OriginalBytes("/Photo-001.jpeg"));
}

// The undelete reopens the path the start opened; when that path names another file by then, it writes
// nothing to either and answers 6.
TEST_P(PluginTest, UndeleteWritesNothingWhenTheStartsPathNamesAnotherFile) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = MtoolsVolume(Row().fatType, Row().smallVolumeMiB);
    b.Delete("/Photo-001.jpeg");
    std::string image = b.Build();
    const Located at = Locate(api.GetClusterChain, image, "Photo-001.jpeg");
    ASSERT_EQ(at.entry.size(), 32u) << "Photo-001.jpeg not found";
    std::string moved = dir.Join("moved.img");
    testsupport::WriteFileBytes(moved, testsupport::ReadFileBytes(image));
    const std::string before = testsupport::Sha256HexOfFile(image);

    ASSERT_EQ(api.InitialisePlugInD(moved.data(), nullptr), 0);
    const std::string started = dir.Join("started.img");
    ASSERT_EQ(std::rename(moved.c_str(), started.c_str()), 0);
    testsupport::WriteFileBytes(moved, testsupport::ReadFileBytes(image)); // another file at the path
    EXPECT_EQ(Recover(api.RecoverFile, RequestFor(at, "photo-~1.jpe", L"Photo-001.jpeg")), 6);
    api.DeInitializePlugIn();
    EXPECT_EQ(testsupport::Sha256HexOfFile(moved), before);
    EXPECT_EQ(testsupport::Sha256HexOfFile(started), before);
}

} // namespace
