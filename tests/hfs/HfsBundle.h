// What the tests of the HFS bundle work with: the bundle loaded through the plug-in harness and driven as
// the core drives it (SectorScan, then InitialisePlugInD, RecoverFromKnownCluster, DeInitializePlugIn for
// each carved file), readers of what the FakeCore recorded, the test variant of the known-header data file
// in an application folder of its own, and the crafted volumes of the free-block scans.
#pragma once

#include "HfsImageBuilder.h"
#include "PluginHarness.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hfstest {

// The known-header data file of these tests: "QLDATVer1\0", "0001" and nine records in the loader's fixed
// layout, with made-up extensions and distinct non-zero headers. Record 1 (extension "QZA", header "QZ")
// names no file type with a sizer of its own, so a file it starts ends at the next header found (or at the
// end of the scan).
// `firstExtension` (three letters) replaces record 1's.
inline constexpr char kPlantName[] = "QZA";
std::vector<uint8_t> KnownHeadersVariant(std::string_view firstExtension = kPlantName);
// Byte offsets of the nine records in that file.
std::vector<size_t> KnownHeaderRecordOffsets();

// `size` bytes that start with the header "QZ" and hold no other header any file type is recognised by.
std::vector<uint8_t> Planted(size_t size, char tag = 'a');

// An application folder holding only Contents/FileHeader/QLHeaders.dat with `headerFile` (none when it is
// empty), and QUENLO_APP_BUNDLE pointing at it while it lives.
class VariantAppFolder {
public:
    explicit VariantAppFolder(const std::vector<uint8_t>& headerFile = KnownHeadersVariant());

private:
    testsupport::TempDir dir_{"quenlo-hfs-app-"};
    testsupport::ScopedEnv env_;
};

// The crafted volumes of the free-block scans: 64 blocks of 4096 bytes (HFS+, HFSX, and the HFS+ volume of
// a wrapper of 32768-byte blocks from sector 16, start block 3: E = 208), or 100 blocks of 2048 bytes from
// sector 16 (HFS). Only the volume's own structures are used.
enum class Crafted { kPlus, kHfsx, kClassic, kWrapped };
const char* CraftedName(Crafted kind);
testsupport::HfsImageBuilder CraftedVolume(Crafted kind);
// An HFS+ volume of `blocks` blocks of 512 bytes.
testsupport::HfsImageBuilder SmallBlockVolume(uint32_t blocks);

struct Carved {
    std::string name;
    uint64_t start = 0;
    uint32_t size = 0;
    bool operator==(const Carved&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Carved& c);
// The list of the last "finished adv Scan" `core` recorded.
std::vector<Carved> CarvedFiles(const testsupport::FakeCore& core);

class HfsBundleTest : public ::testing::Test, public testsupport::PluginHarness {
protected:
    void SetUp() override;
    void TearDown() override;

    // The scan as the core calls it, with the FakeCore's receiver.
    int Scan(const std::string& device);
    // The core's save of one carved file: device start, the copy from the start sector, the end.
    int Save(const std::string& device, uint64_t startSector, uint32_t size, const std::string& output);
    // Builds `builder` into the test folder as `name`; the image path.
    std::string Image(const testsupport::HfsImageBuilder& builder, const std::string& name = "volume.img");

    // The list of the last "finished adv Scan".
    std::vector<Carved> CarvedFiles() const;
    // Step messages with `value` (1 per block, 0 at the end).
    size_t Steps(uint32_t value) const;
    size_t Count(const std::string& message) const;
    // Names of the messages other than steps, "No of Files" and "CHECK_FILE", in order.
    std::vector<std::string> Milestones() const;
    // The five numbers of the range message, or none when there was none.
    std::vector<uint64_t> Range() const;

    std::unique_ptr<VariantAppFolder> app;
};

} // namespace hfstest
