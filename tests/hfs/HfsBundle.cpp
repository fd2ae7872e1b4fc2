// The HFS bundle fixture, the known-header variant and the crafted volumes.
#include "HfsBundle.h"

#include "carving/KnownHeaders.h"

#include <cstdlib>
#include <ostream>
#include <string_view>

namespace hfstest {

namespace {

using namespace std::string_view_literals;

// Extension, description and header of each record; each fits its fixed lengths.
struct VariantRecord {
    std::string_view extension, description, header;
};
// Entry i is written with the lengths of carving::kKnownHeaderLayout[i], so the order here has to
// follow that table. PutText would silently cut a longer text and fill a shorter one with dots.
constexpr VariantRecord kVariant[carving::kKnownHeaderCount] = {
    {"QZA", "first made-up type.", "QZ"}, {"QYBB", "second..", "Q2b"},          {"QXC", "third....", "Q3c"},
    {"QWD", "fourth..", "Q4dd"},          {"QVE", "fifth......", "Q5"},         {"QUFF", "sixth....", "Q6ff"},
    {"QTGG", "seventh..", "Q7gg"},        {"QSH", "eighth.......", "Q8hhhhhh"}, {"QRI", "ninth...", "Q9ii"},
};

// Writes the low byte first, so 0x0102 goes out as 02 01. Bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Puts out exactly `length` bytes whatever the text, because one byte more or less would shift
// each field that follows in the fixed layout.
void PutText(std::vector<uint8_t>& out, std::string_view text, size_t length) {
    std::string padded(text.substr(0, length));
    padded.resize(length, '.');
    out.insert(out.end(), padded.begin(), padded.end());
}

} // namespace

// Builds the file front to back: magic, "0001", then the records. Each record is six 16-bit words,
// its three texts and a closing zero byte, which makes 13 bytes plus the three text lengths.
std::vector<uint8_t> KnownHeadersVariant(std::string_view firstExtension) {
    // sizeof takes the whole array, so the NUL that ends the magic is written too.
    std::vector<uint8_t> out(carving::kKnownHeadersMagic,
                             carving::kKnownHeadersMagic + sizeof carving::kKnownHeadersMagic);
    PutText(out, "0001", 4);
    for (int i = 0; i < carving::kKnownHeaderCount; ++i) {
        const carving::KnownHeaderLengths& l = carving::kKnownHeaderLayout[i];
        const VariantRecord& r = kVariant[i];
        Put16(out, size_t(i + 1));
        Put16(out, 0);
        Put16(out, size_t(l.extension));
        // Only the extension changes. Record 1 keeps the header "QZ", so data from Planted still
        // starts a file, for example "1.CR2" in place of "1.QZA".
        PutText(out, i == 0 ? firstExtension : r.extension, size_t(l.extension));
        Put16(out, size_t(l.description));
        PutText(out, r.description, size_t(l.description));
        Put16(out, 0); // the header's offset in the sector
        Put16(out, size_t(l.header));
        PutText(out, r.header, size_t(l.header));
        out.push_back(0);
    }
    return out;
}

// A running sum of the layout's record sizes, starting behind the prefix. It doesn't look at the
// bytes KnownHeadersVariant writes, so the two have to keep to the same layout.
std::vector<size_t> KnownHeaderRecordOffsets() {
    std::vector<size_t> offsets;
    size_t at = carving::kKnownHeadersPrefix;
    for (int i = 0; i < carving::kKnownHeaderCount; ++i) {
        offsets.push_back(at);
        at += carving::KnownHeaderRecordSize(i);
    }
    return offsets;
}

std::vector<uint8_t> Planted(size_t size, char tag) {
    // Letters seven apart: no two neighbours are equal or form any of the lower-case signatures.
    std::vector<uint8_t> bytes(size);
    // With tag 'a' (97) byte 2 is (14 + 97) % 26 = 7, an 'h'. The pattern repeats after 26 bytes,
    // and another tag shifts it, which tells planted files apart.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t('a' + (i * 7 + size_t(tag)) % 26);
    // A size of 0 or 1 has no room for the header and gets none.
    if (size >= 2) {
        bytes[0] = 'Q';
        bytes[1] = 'Z';
    }
    return bytes;
}

// env_ is built from dir_.Path(), so dir_ has to stay declared before env_ in the class.
// Destruction then runs the other way, and the variable goes before the folder does.
VariantAppFolder::VariantAppFolder(const std::vector<uint8_t>& headerFile)
    : env_("QUENLO_APP_BUNDLE", dir_.Path()) {
    const std::string headers = std::string("Contents/") + carving::kKnownHeadersRelativePath;
    if (!headerFile.empty()) dir_.WriteFile(headers, headerFile);
}

const char* CraftedName(Crafted kind) {
    switch (kind) {
    case Crafted::kPlus:
        return "HFS+";
    case Crafted::kHfsx:
        return "HFSX";
    case Crafted::kClassic:
        return "HFS";
    case Crafted::kWrapped:
        return "wrapped HFS+";
    }
    return "?";
}

// The images are exactly as long as the volumes need, so block counts and the sectors of carved
// files can be worked out by hand.
testsupport::HfsImageBuilder CraftedVolume(Crafted kind) {
    if (kind == Crafted::kClassic) {
        // 16 sectors ahead of the blocks and 4 sectors for each block of 2048 bytes: 416 sectors.
        testsupport::HfsImageBuilder b((16 + 100 * 4) * 512);
        b.ClassicVolume({100, 2048, 16});
        return b;
    }
    if (kind == Crafted::kWrapped) {
        // The embedded volume starts at sector 16 + 3 * 64 = 208. Its 8 wrapper blocks of 32768
        // bytes hold exactly the 64 blocks of 4096, and 3 + 8 gives the block count of 11.
        testsupport::HfsWrapper wrapper;
        wrapper.blockCount = 11;
        wrapper.allocationBlockSize = 32768;
        wrapper.firstAllocationBlock = 16;
        wrapper.embeddedStartBlock = 3;
        wrapper.embeddedBlockCount = 8;
        testsupport::HfsImageBuilder b((208 + 64 * 8) * 512);
        b.WrappedPlusVolume(wrapper, {0x482B, 4096, 64});
        return b;
    }
    testsupport::HfsImageBuilder b(64 * 4096);
    // The signatures are the letters "HX" for HFSX and "H+" for HFS+.
    b.PlusVolume({uint16_t(kind == Crafted::kHfsx ? 0x4858 : 0x482B), 4096, 64});
    return b;
}

// A block is one sector here, so block n lies at sector n. The count is widened before the
// multiplication, as 8388608 blocks would already overflow 32 bits.
testsupport::HfsImageBuilder SmallBlockVolume(uint32_t blocks) {
    testsupport::HfsImageBuilder b(uint64_t(blocks) * 512);
    b.PlusVolume({0x482B, 512, blocks});
    return b;
}

std::ostream& operator<<(std::ostream& out, const Carved& c) {
    return out << c.name << "@" << c.start << "+" << c.size;
}

void HfsBundleTest::SetUp() {
    ASSERT_TRUE(LoadPlugin("HFS", ""));
    // After the load: the bundle is found in the build's application folder, the headers in this one.
    app = std::make_unique<VariantAppFolder>();
}

// Both settings outlive a test: the environment belongs to the process, and a pause or stop word
// left behind would hold or end the next scan.
void HfsBundleTest::TearDown() {
    unsetenv("QUENLO_FAULT_READ");
    api.CallPauseScan(0);
}

int HfsBundleTest::Scan(const std::string& device) {
    return api.SectorScan(const_cast<char*>(device.c_str()), core.AdvScan());
}

// Returns the first failure. When the start fails nothing is copied and the end call is skipped;
// otherwise the end call is made even after a failed copy, whose code is kept.
int HfsBundleTest::Save(const std::string& device, uint64_t startSector, uint32_t size,
                        const std::string& output) {
    if (int rc = api.InitialisePlugInD(const_cast<char*>(device.c_str()), nullptr)) return rc;
    const int rc = api.RecoverFromKnownCluster(CStringA(output.c_str()), MakeULarge(0), 0,
                                               MakeULarge(startSector), 0, size);
    api.DeInitializePlugIn();
    return rc;
}

std::string HfsBundleTest::Image(const testsupport::HfsImageBuilder& builder, const std::string& name) {
    const std::string path = dir.Join(name);
    builder.Build(path);
    return path;
}

std::vector<Carved> HfsBundleTest::CarvedFiles() const {
    // The qualification is needed, since the member of the same name hides the free function.
    return hfstest::CarvedFiles(core);
}

// Each finish message replaces the list of the one before; without one the result is empty. Names
// with sectors and sizes come from two vectors matched by index.
std::vector<Carved> CarvedFiles(const testsupport::FakeCore& core) {
    std::vector<Carved> out;
    for (const testsupport::AdvScanCall& c : core.AdvScanCalls()) {
        if (c.message != "finished adv Scan") continue;
        out.clear();
        for (size_t i = 0; i < c.carved.size(); ++i)
            out.push_back({c.carved[i].first, c.carved[i].second, c.carvedSizes[i]});
    }
    return out;
}

size_t HfsBundleTest::Steps(uint32_t value) const {
    size_t n = 0;
    for (const testsupport::AdvScanCall& c : core.AdvScanCalls())
        n += c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && c.second == value;
    return n;
}

size_t HfsBundleTest::Count(const std::string& message) const {
    size_t n = 0;
    for (const testsupport::AdvScanCall& c : core.AdvScanCalls())
        n += c.message == message;
    return n;
}

std::vector<std::string> HfsBundleTest::Milestones() const {
    std::vector<std::string> names;
    for (const testsupport::AdvScanCall& c : core.AdvScanCalls())
        if (c.message != "TOB_Q_L_SECTOR_SCAN_SET_STEP" && c.message != "No of Files" &&
            c.message != "CHECK_FILE")
            names.push_back(c.message);
    return names;
}

// An empty result means no range message came, which differs from five zeros, the range of a
// volume with no block on the device.
std::vector<uint64_t> HfsBundleTest::Range() const {
    for (const testsupport::AdvScanCall& c : core.AdvScanCalls())
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_RANGE")
            return {c.first, c.second, c.third, c.fourth, c.fifth};
    return {};
}

} // namespace hfstest
