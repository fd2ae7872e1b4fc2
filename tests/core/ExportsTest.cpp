// The Lintavel bundle as the application sees it: loaded by path, bound by name through the CoreTypes.h
// function types. Its dynamic symbols are exactly its table of exports, the thread entries, the disk-access
// interface and the empty-string block; the trivial exports answer 0.
#include "CoreFixture.h"
#include "DynamicSymbols.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using coretest::Lintavel;

TEST(LintavelExports, ExactlyTheExportTableTheThreadEntriesTheDiskAccessInterfaceAndTheEmptyString) {
    const std::set<std::string> expected = {
        // The table of exports, the 19 the application binds first.
        "ScanDrive", "QuickScan", "SectorScan", "PhysicalSectorScan", "QL_ScanSector",
        "QL_RecoverDeletedFiles", "QL_RecoverFileFromSector", "QL_RecoverDeletedPhysicalFiles",
        "QL_PauseEvent", "QL_PausePhysicalEvent", "QL_CancelEvent", "QL_WipeDrive", "QL_CallFormatDrive",
        "QL_FreeMemory", "OV_ReadVolume", "RefreshVolume", "FATDriveCount", "QL_PysicalVolumeList",
        "QL_PysicalRefreshVolume",
        // The exports nothing in the system calls.
        "QL_IsDriveDiskImage", "Initialise", "GetFileStruct", "QL_FreeQuickMemory", "QL_PauseQuickScan",
        "RecoverForPreview", "RecoverFromKnownCluster", "RecoverDeletedPhysicalFiles", "RecoverFilePhysical",
        "QL_RecoverFileFromPhysical", "UndeleteFile", "QL_RecoverFileInplace", "GetClusterChain",
        "RawPreview", "QL_RawPreview", "RawFilePreview", "QL_RawFilePreview", "QL_QuickScan",
        "QL_ScanForDeletedFiles", "QL_PhysicalDriveRecovery", "ScanDisk", "QL_ScanPartition",
        "ScanDiskForPartitions", "QL_EnumeratePartitions", "GetPartitions", "QL_Recoverability",
        "CreateImage", "QL_CreateImage", "QL_SecureDelete", "QL_SecureDeleteFile", "QL_SecureDeleteFolder",
        "QL_FreeNTFSMemory", "QL_CTimeToStr", "QL_WriteToRegistry", "QL_ReadFromRegistry", "QL_WriteNoPasses",
        "QL_ReadNoPasses", "testC", "testW", "readCfileStream", "readWfileStream",
        // The thread entries of the scans, the wipe and the partition, image and whole-disk requests.
        "ThreadProcQuickScan", "ThreadProcScanDrive", "ThreadProcSectorScan", "ThreadProcWipe", "ThreadProc",
        "ThreadProcCreateImage", "ThreadProcPhysicalSectorScan", "ThreadProcScanDisk",
        "ThreadProcScanDiskForPartitions",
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
