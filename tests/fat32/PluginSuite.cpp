// The rows of the bundle suite and the one instantiation of PluginTest.
#include "PluginSuite.h"

#include "LittleEndian.h"
#include "TempDir.h"

namespace plugintest {

using testsupport::FatType;

const std::vector<PluginRow>& PluginRows() {
    static const std::vector<PluginRow> rows = {
        {"Fat32", "Fat32", FatType::Fat32, "Quick Fat32", RootKind::kClusterChain, FatType::Fat16, 40, 272,
         65650, 3, true, true, false, false, false, true},
        {"Fat16", "FAT16", FatType::Fat16, "Quick Fat16", RootKind::kFixedRegion, FatType::Fat12, 16, 200,
         8050, 6, false, false, true, true, true, false},
    };
    return rows;
}

namespace {

template <class Test> std::vector<PluginRow> RowsWhere(Test test) {
    std::vector<PluginRow> rows;
    for (const PluginRow& row : PluginRows())
        if (test(row)) rows.push_back(row);
    return rows;
}

} // namespace

std::vector<PluginRow> FullInterfaceRows() {
    return RowsWhere([](const PluginRow& row) { return row.fullInterface; });
}

std::vector<PluginRow> ChainRootRows() {
    return RowsWhere([](const PluginRow& row) { return row.root == RootKind::kClusterChain; });
}

void PrintTo(const PluginRow& row, std::ostream* os) {
    *os << row.name;
}

std::string RowName(const ::testing::TestParamInfo<PluginRow>& info) {
    return info.param.name;
}

size_t RootEntriesBeforeEnd(const PluginRow& row, const std::string& image) {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint8_t* boot = bytes.data();
    const uint64_t bps = fat::Le16(boot + 11), spc = boot[13], reserved = fat::Le16(boot + 14),
                   fats = boot[16];
    uint64_t offset = 0, entries = 0;
    if (row.root == RootKind::kClusterChain) {
        const uint64_t spf = fat::Le32(boot + 36), root = fat::Le32(boot + 44);
        offset = (reserved + fats * spf + (root - 2) * spc) * bps;
        entries = bps * spc / 32;
    } else {
        offset = (reserved + fats * fat::Le16(boot + 22)) * bps;
        entries = fat::Le16(boot + 17);
    }
    size_t n = 0;
    while (n < entries && bytes[offset + n * 32] != 0)
        ++n;
    return n;
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginTest, ::testing::ValuesIn(PluginRows()), RowName);

} // namespace plugintest
