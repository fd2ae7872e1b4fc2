// The Lintavel bundle as the application sees it: loaded by path, bound by name through the CoreTypes.h
// function types. Its dynamic symbols are exactly the exports built so far, the disk-access interface and
// the empty-string block; the trivial exports answer 0.
#include "CoreFixture.h"
#include "DynamicSymbols.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using coretest::Lintavel;

TEST(LintavelExports, ExactlyTheCoreExportsTheDiskAccessInterfaceAndTheEmptyString) {
    const std::set<std::string> expected = {
        // The core's exports so far: the object, the scans with their thread entries, the releases.
        "Initialise", "QL_CancelEvent", "QL_CallFormatDrive", "GetFileStruct", "ScanDrive", "QuickScan",
        "SectorScan", "PhysicalSectorScan", "ThreadProcQuickScan", "ThreadProcScanDrive",
        "ThreadProcSectorScan", "QL_FreeMemory", "QL_FreeQuickMemory",
        // Saves, previews and pauses, the volume list, the wipe and its thread entry.
        "QL_RecoverDeletedFiles", "RecoverForPreview", "QL_RecoverFileFromSector", "RecoverFromKnownCluster",
        "QL_RecoverDeletedPhysicalFiles", "RecoverDeletedPhysicalFiles", "RecoverFilePhysical",
        "QL_RecoverFileFromPhysical", "UndeleteFile", "QL_RecoverFileInplace", "GetClusterChain",
        "RawFilePreview", "QL_RawFilePreview", "RawPreview", "QL_RawPreview", "QL_PauseEvent",
        "QL_PausePhysicalEvent", "QL_PauseQuickScan", "OV_ReadVolume", "RefreshVolume", "FATDriveCount",
        "QL_WipeDrive", "ThreadProcWipe",
        // The disk-access interface every bundle carries, with its two globals.
        "OpenDriveRaw", "CloseDriveRaw", "ReadSector", "ReadSector_Ext", "SetSectorSize", "OpenImage",
        "CloseImage", "WriteSector", "OpenDriveRaw9x", "CloseDriveRaw9x", "ReadSector9x", "ReadSectorNT_Ext",
        "WriteSector9x", "LockVolume9x", "UnlockVolume9x", "OpenDiscRaw", "CloseDiscRaw", "CloseDiscRaw9x",
        "GetDiscParameters", "ReadSectorImage", "WriteSectorImage", "ReadPhysicalSector", "ReadDiskGeometry",
        "ReadDiskGeometry9x", "g_wBytesPerSector", "g_hinstPlugInLib",
        // This bundle's empty-string block.
        "_rgInitDataA", "_atltmpDataNilA", "_atltmpPchNilA"};
    EXPECT_EQ(expected, testsupport::DynamicSymbols(Lintavel::SharedObject()));
}

TEST(LintavelExports, TrivialExportsAnswerZeroWhateverTheirArguments) {
    coretest::AppFolder app;
    Lintavel core;
    auto cancel = core.Bind<coreapi::QL_CancelEventFn>("QL_CancelEvent");
    auto format = core.Bind<coreapi::QL_CallFormatDriveFn>("QL_CallFormatDrive");
    auto initialise = core.Bind<coreapi::InitialiseFn>("Initialise");
    ASSERT_TRUE(cancel && format && initialise);
    const struct { uint32_t first, second; } formats[] = {{0, 0}, {1, 2}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& f : formats)
        EXPECT_EQ(0, format(f.first, f.second));
    EXPECT_EQ(0, cancel());
    const struct {
        int mode;
        const char* text;
    } initialisations[] = {{0, ""}, {1, "scan"}, {-7, "a text of some length, copied by the core"}};
    for (const auto& i : initialisations)
        EXPECT_EQ(0, initialise(i.mode, CStringA(i.text)));
}

TEST(LintavelExports, GetFileStructOfAFreshCoreFindsNoPlugInAndPrintsNothing) {
    coretest::AppFolder app;
    app.LinkBuiltBundle("Fat32");
    Lintavel core;
    auto getFileStruct = core.Bind<coreapi::GetFileStructFn>("GetFileStruct");
    ASSERT_TRUE(getFileStruct);
    testing::internal::CaptureStdout();
    const int result = getFileStruct();
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "code 0 has no bundle path";
    EXPECT_EQ(100, result);
}

} // namespace
