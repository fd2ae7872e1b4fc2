// The FAT16 quick scan's own lost-folder kinds: clusters whose first entries look like a file's, a hidden
// or system file's, or a long-name slot and its entry are lost folders under "<device>/Extra/Folder<n>/",
// where only files with a plain long name are recorded (subfolders included); a mtools tree deleted with
// mdeltree under /Folder<n>/ with its subfolders and the numbering gap they leave. Every record saves
// byte-exact.
#include "Fat16Bundle.h"
#include "FatByteWriter.h"
#include "FatDirEntry.h"
#include "FatImageBuilder.h"
#include "Sha256.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using fat16test::Fat16BundleTest;
using testsupport::DirEntry;
using testsupport::EntryBytes;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::QuickRecord;

namespace {

// One folder cluster written entry by entry, ending with its FAT end mark: no walk runs on past it.
class CraftedCluster {
public:
    CraftedCluster(FatByteWriter& w, uint32_t cluster) : w_(w), cluster_(cluster) {}

    // A file with its data in clusters of its own; a non-empty long name adds its slots in front.
    void File(const std::string& shortName, const std::string& longName, uint8_t attributes, uint32_t size) {
        const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(size, files_.size() + 7);
        const std::vector<uint32_t> clusters = w_.AllocateFor(size);
        w_.WriteData(clusters, data);
        w_.LinkChain(clusters);
        if (!longName.empty())
            for (const EntryBytes& slot :
                 testsupport::LongNameSlots(longName, testsupport::ShortName(shortName)))
                Put(slot);
        Put(DirEntry::Make(shortName, attributes, clusters.front(), size).Encode());
        files_[longName.empty() ? shortName : longName] = data;
    }
    void Dots(uint32_t self, uint32_t parent) {
        Put(DirEntry::Make(".", testsupport::kAttrDirectory, self, 0).Encode());
        Put(DirEntry::Make("..", testsupport::kAttrDirectory, parent, 0).Encode());
    }
    void Folder(const std::string& shortName, uint32_t firstCluster) {
        Put(DirEntry::Make(shortName, testsupport::kAttrDirectory, firstCluster, 0).Encode());
    }
    // Writes the entries and the end mark.
    void Close() {
        w_.WriteCluster(cluster_, bytes_);
        w_.SetFat(cluster_, w_.EndOfChain());
    }
    const std::map<std::string, std::vector<uint8_t>>& Files() const { return files_; }

private:
    void Put(const EntryBytes& entry) { bytes_.insert(bytes_.end(), entry.begin(), entry.end()); }

    FatByteWriter& w_;
    uint32_t cluster_;
    std::vector<uint8_t> bytes_;
    std::map<std::string, std::vector<uint8_t>> files_;
};

} // namespace

TEST_F(Fat16BundleTest, FolderClustersWithoutDotEntriesAreExtraFoldersOfPlainLongNamesOnly) {
    FatByteWriter w(FatType::Fat16);
    const FatByteWriter::DirId dotted = w.AddLostFolder(2);
    const std::vector<uint32_t> kinds = w.Allocate(3);    // kinds 1, 2 and 3, in that order
    const std::vector<uint32_t> sub = w.Allocate(1);      // a subfolder of the first, with dot entries
    std::map<std::string, std::vector<uint8_t>> recorded; // "<folder path><long name>" -> bytes

    const std::vector<uint8_t> dotData = FatImageBuilder::PseudoRandomBytes(900, 1);
    w.AddFile(dotted, "DOTFILE.TXT", dotData); // every file of a dotted lost folder is recorded
    recorded["/Folder0/DOTFILE.TXT"] = dotData;

    CraftedCluster file(w, kinds[0]); // entry 0: an archived file
    file.File("A.TXT", "", testsupport::kAttrArchive, 100);
    file.File("PLAINN~1.TXT", "Plain name.txt", testsupport::kAttrArchive, 1500);
    file.File("NOLONG.TXT", "", testsupport::kAttrArchive, 200);
    file.File("CAF~1.TXT", "Caf\xC3\xA9.txt", testsupport::kAttrArchive, 300);
    file.File("TAB~1.TXT", "Tab\there.txt", testsupport::kAttrArchive, 300);
    file.Folder("SUB", sub[0]);
    file.Close();

    CraftedCluster hidden(w, kinds[1]); // entry 0: a hidden file
    hidden.File("HIDDEN.SYS", "", testsupport::kAttrHidden, 50);
    hidden.File("HIDDEN~1.TXT", "Hidden plain.txt", testsupport::kAttrArchive | testsupport::kAttrSystem,
                700);
    hidden.Close();

    CraftedCluster named(w, kinds[2]); // entry 0: a long-name slot
    named.File("NAMEDO~1.TXT", "Named one.txt", testsupport::kAttrArchive, 2500);
    named.Close();

    CraftedCluster inner(w, sub[0]);
    inner.Dots(sub[0], kinds[0]);
    inner.File("SUBPLA~1.TXT", "Sub plain.txt", testsupport::kAttrArchive, 800);
    inner.File("SUBSHORT.TXT", "", testsupport::kAttrArchive, 80);
    inner.Close();

    const std::string image = dir.Join("kinds.img");
    const std::string extra = image + "/Extra/Folder";
    recorded[extra + "1/Plain name.txt"] = file.Files().at("Plain name.txt");
    recorded[extra + "1/SUB/Sub plain.txt"] = inner.Files().at("Sub plain.txt");
    recorded[extra + "2/Hidden plain.txt"] = hidden.Files().at("Hidden plain.txt");
    recorded[extra + "3/Named one.txt"] = named.Files().at("Named one.txt");
    w.SaveTo(image);

    ASSERT_EQ(Quick(image), 0) << core.Dump();
    std::vector<std::string> paths;
    for (const QuickRecord& r : QuickResults())
        paths.push_back(r.folderPath + (r.longName.empty() ? testsupport::ShortDisplay(r) : r.longName));
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected;
    for (const auto& [path, bytes] : recorded)
        expected.push_back(path);
    EXPECT_EQ(paths, expected) << core.Dump();

    for (const QuickRecord& r : QuickResults()) {
        const std::string path =
            r.folderPath + (r.longName.empty() ? testsupport::ShortDisplay(r) : r.longName);
        SCOPED_TRACE(path);
        const auto it = recorded.find(path);
        if (it == recorded.end()) continue;
        const std::string out =
            dir.Join("saved-" + std::to_string(r.entrySector) + "-" + std::to_string(r.entryOffset));
        ASSERT_EQ(SaveFound(testsupport::FirstClusterOf(r), out, image, r.size), 0);
        EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(it->second));
    }
    // The subfolder, met again by the batch walk with its dot entries, is not walked twice; its number is
    // used up.
    EXPECT_EQ(core.ScannedFolders(), (std::vector<std::string>{"/Folder0/", extra + "1/", extra + "1/SUB/",
                                                               extra + "2/", extra + "3/"}));
}

// A cluster is a lost folder of kind 1, 2 or 3 only when every byte its test names fits; one byte off and
// the cluster is passed over (no number used).
TEST_F(Fat16BundleTest, KindTestsByteByByte) {
    struct Row {
        const char* name;
        uint64_t offset;
        uint8_t value;
        bool folder;
    };
    // Entry 0 a hidden file (kind 2), or a slot and its entry (kind 3); offsets in the cluster.
    const Row rows[] = {
        {"Kind2AsWritten", 0, 'H', true},
        {"Kind2HighWordSet", 20, 1, false},
        {"Kind2TenthsPast199", 13, 200, false},
        {"Kind2FirstByteZero", 0, 0, false},
        {"Kind2AttributeFour", 11, 0x04, false},
        {"Kind2Attribute23", 11, 0x23, true},
        {"Kind3AsWritten", 32, 'N', true},
        {"Kind3EntryHighWordSet", 52, 1, false},
        {"Kind3EntryTenthsPast199", 45, 200, false},
        {"Kind3EntryAttributeSlot", 43, 0x0F, false},
        {"Kind3Byte42PlaysNoPart", 42, 0x00, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool kind3 = std::string(row.name).rfind("Kind3", 0) == 0;
        FatByteWriter w(FatType::Fat16);
        const uint32_t cluster = w.Allocate(1)[0];
        CraftedCluster c(w, cluster);
        if (kind3)
            c.File("NAMEDO~1.TXT", "Named one.txt", testsupport::kAttrArchive, 100);
        else
            c.File("HIDDEN.SYS", "", testsupport::kAttrHidden, 100);
        c.Close();
        const uint64_t at = w.ClusterOffset(cluster) + row.offset;
        const uint8_t value[1] = {row.value};
        w.WriteBytes(at, value);
        const std::string image = dir.Join(std::string(row.name) + ".img");
        w.SaveTo(image);
        core.Clear();
        ASSERT_EQ(Quick(image), 0) << core.Dump();
        const std::vector<std::string> folders = core.ScannedFolders();
        EXPECT_EQ(folders, row.folder ? std::vector<std::string>{image + "/Extra/Folder0/"}
                                      : std::vector<std::string>{})
            << core.Dump();
    }
}

TEST_F(Fat16BundleTest, DeletedTreeWithSubfoldersAndTheNumberingGap) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b(FatType::Fat16, 16, 1);
    b.AddFile("/ROOT.TXT", 100);
    b.AddFolder("/DCIM");
    b.AddFile("/DCIM/Cover.jpg", 3000);
    b.AddFolder("/DCIM/100ABCDE");
    b.AddFile("/DCIM/100ABCDE/IMG_0001.JPG", 40000);
    b.AddFile("/DCIM/100ABCDE/IMG_0002.JPG", 1);
    b.AddFolder("/OTHER");
    b.AddFile("/OTHER/Notes.txt", 600);
    b.Delete("/DCIM/Cover.jpg");
    b.DeleteTree("/DCIM");
    const std::string image = b.Build();

    ASSERT_EQ(Quick(image), 0) << core.Dump();
    const std::map<std::string, std::string> expected = {
        {"/Folder0/Cover.jpg", "/DCIM/Cover.jpg"},
        {"/Folder0/~00ABCDE/~MG_0001.JPG", "/DCIM/100ABCDE/IMG_0001.JPG"},
        {"/Folder0/~00ABCDE/~MG_0002.JPG", "/DCIM/100ABCDE/IMG_0002.JPG"},
        {"/Folder2/Notes.txt", "/OTHER/Notes.txt"},
    };
    std::vector<std::string> paths, names;
    for (const QuickRecord& r : QuickResults())
        paths.push_back(r.folderPath + (r.longName.empty() ? testsupport::ShortDisplay(r) : r.longName));
    std::sort(paths.begin(), paths.end());
    for (const auto& [path, source] : expected)
        names.push_back(path);
    EXPECT_EQ(paths, names) << core.Dump() << "root files are not found";
    for (const QuickRecord& r : QuickResults()) {
        const std::string path =
            r.folderPath + (r.longName.empty() ? testsupport::ShortDisplay(r) : r.longName);
        const auto it = expected.find(path);
        if (it == expected.end()) continue;
        const std::string out =
            dir.Join("saved-" + std::to_string(r.entryOffset) + "-" + std::to_string(r.entrySector));
        ASSERT_EQ(SaveFound(testsupport::FirstClusterOf(r), out, image, r.size), 0) << path;
        EXPECT_EQ(testsupport::ReadFileBytes(out), b.OriginalBytes(it->second)) << path;
    }
}

// A dotted lost folder needs both its "." and its ".." entry.
TEST_F(Fat16BundleTest, DotKindNeedsTheDotDotEntryToo) {
    for (const bool dotDot : {true, false}) {
        SCOPED_TRACE(dotDot ? "with .." : "without ..");
        FatByteWriter w(FatType::Fat16);
        const FatByteWriter::DirId lost = w.AddLostFolder(2);
        w.AddFile(lost, "IN.TXT", testsupport::Bytes(10));
        const uint8_t notADot[1] = {'X'};
        if (!dotDot) w.WriteBytes(w.ClusterOffset(w.FirstClusterOf(lost)) + 33, notADot);
        const std::string image = dir.Join(dotDot ? "dots.img" : "dot.img");
        w.SaveTo(image);
        core.Clear();
        ASSERT_EQ(Quick(image), 0) << core.Dump();
        EXPECT_EQ(core.ScannedFolders(),
                  dotDot ? std::vector<std::string>{"/Folder0/"} : std::vector<std::string>{});
    }
}
