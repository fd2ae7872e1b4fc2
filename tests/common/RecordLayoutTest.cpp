// The records that cross bundle boundaries: frozen layouts, initialised fields and the derived values.
#include "CoreTypes.h"
#include "PluginTypes.h"
#include "ScanRecords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

// The core's and the plug-ins' function types meet in one unit without a clash.
static_assert(!std::is_same_v<coreapi::ScanDriveFn, ScanDriveFn>, "core and plug-in ScanDrive differ");

// Each row pairs a figure the compiler computes with a literal, so a member that is added,
// removed, reordered or resized shows up as a mismatch. The figures hold for eight-byte pointers
// and four-byte wchar_t: m_wszName starts at 220 and m_wszFolderPath at 1244, and the 1024 bytes
// between them are room for 256 wide characters.
TEST(RecordLayout, OffsetsAndSizesAreFrozen) {
    struct Row {
        const char* field;
        // The measured value comes first in each initialiser and the frozen one second. Both are
        // size_t, so a swapped pair would still compile and only mislabel the failure.
        size_t actual, expected;
    };
    // One changed size moves several rows. CGoodTime takes 56 bytes, which puts m_EntrySector of
    // _FindFileStructs at 32 + 56 = 88 and m_dwSize at 112 + 56 = 168. In _FindFileStruct the time
    // starts at 40 instead of 32, behind m_byDirectory, and the sector count and total size are
    // eight bytes larger too.
    const Row rows[] = {
        {"sizeof CStringA", sizeof(CStringA), 8},
        {"sizeof CGoodTime", sizeof(CGoodTime), 56},
        {"sizeof _ULARGE_INTEGER", sizeof(_ULARGE_INTEGER), 8},
        {"_ScanResult.folder path", offsetof(_ScanResult, m_strFolderPath), 0},
        {"_ScanResult.wide folder path", offsetof(_ScanResult, m_pwszFolderPath), 8},
        {"_ScanResult.deletion marker", offsetof(_ScanResult, m_strDeletionMarker), 16},
        {"_ScanResult.entry sector", offsetof(_ScanResult, m_EntrySector), 24},
        {"_ScanResult.entry offset", offsetof(_ScanResult, m_dwEntryOffset), 32},
        {"_ScanResult.cluster high", offsetof(_ScanResult, m_wFirstClusterHigh), 36},
        {"_ScanResult.cluster low", offsetof(_ScanResult, m_wFirstClusterLow), 38},
        {"_ScanResult.attribute", offsetof(_ScanResult, m_byAttribute), 40},
        {"_ScanResult.creation time", offsetof(_ScanResult, m_wCreationTime), 42},
        {"_ScanResult.creation date", offsetof(_ScanResult, m_wCreationDate), 48},
        {"_ScanResult.short name", offsetof(_ScanResult, m_szShortName), 50},
        {"_ScanResult.size", offsetof(_ScanResult, m_dwSize), 64},
        {"_ScanResult.long name", offsetof(_ScanResult, m_strLongName), 72},
        {"sizeof _ScanResult", sizeof(_ScanResult), 80},
        {"_FindFileStructs.first cluster", offsetof(_FindFileStructs, m_ullFirstCluster), 24},
        {"_FindFileStructs.created", offsetof(_FindFileStructs, m_Created), 32},
        {"_FindFileStructs.entry sector", offsetof(_FindFileStructs, m_EntrySector), 88},
        {"_FindFileStructs.entry offset", offsetof(_FindFileStructs, m_dwEntryOffset), 96},
        {"_FindFileStructs.long name", offsetof(_FindFileStructs, m_strLongName), 104},
        {"_FindFileStructs.modified", offsetof(_FindFileStructs, m_Modified), 112},
        {"_FindFileStructs.size", offsetof(_FindFileStructs, m_dwSize), 168},
        {"_FindFileStructs.device path", offsetof(_FindFileStructs, m_pszDevicePath), 200},
        {"_FindFileStructs.sector count", offsetof(_FindFileStructs, m_dwSectorCount), 216},
        {"_FindFileStructs.wide name", offsetof(_FindFileStructs, m_wszName), 220},
        {"_FindFileStructs.wide folder", offsetof(_FindFileStructs, m_wszFolderPath), 1244},
        {"_FindFileStructs.attribute class", offsetof(_FindFileStructs, m_dwAttributeClass), 2268},
        {"sizeof _FindFileStructs", sizeof(_FindFileStructs), 2272},
        {"_FindFileStruct.directory", offsetof(_FindFileStruct, m_byDirectory), 32},
        {"_FindFileStruct.created", offsetof(_FindFileStruct, m_Created), 40},
        {"_FindFileStruct.sector count", offsetof(_FindFileStruct, m_dwSectorCount), 224},
        {"sizeof _FindFileStruct", sizeof(_FindFileStruct), 2280},
        {"_tagFindAdvScanFileStruct.start", offsetof(_tagFindAdvScanFileStruct, m_StartSector), 8},
        {"_tagFindAdvScanFileStruct.second", offsetof(_tagFindAdvScanFileStruct, m_SecondSector), 16},
        {"_tagFindAdvScanFileStruct.drive16", offsetof(_tagFindAdvScanFileStruct, m_wDriveNumber), 24},
        {"_tagFindAdvScanFileStruct.file", offsetof(_tagFindAdvScanFileStruct, m_File), 32},
        {"_AdvanvedScan.start", offsetof(_AdvanvedScan, m_StartSector), 8},
        {"sizeof _AdvanvedScan", sizeof(_AdvanvedScan), 24},
        {"ThumbInformation.first text", offsetof(ThumbInformation, m_strFirstText), 16},
        {"sizeof ThumbInformation", sizeof(ThumbInformation), 40},
        {"_Message1.value", offsetof(_Message1, m_dwValue), 8},
        {"_Message1.text", offsetof(_Message1, m_strText), 16},
        {"_Message1.context", offsetof(_Message1, m_pContext), 24},
        {"sizeof _Message1", sizeof(_Message1), 32},
        {"_FindFileStructsQuick.folder", offsetof(_FindFileStructsQuick, m_strFolder), 8},
        {"_FindFileStructsQuick.first cluster", offsetof(_FindFileStructsQuick, m_ullFirstCluster), 16},
        {"_FindFileStructsQuick.folder flag", offsetof(_FindFileStructsQuick, m_byFolder), 24},
        {"_FindFileStructsQuick.long name", offsetof(_FindFileStructsQuick, m_strLongName), 32},
        {"_FindFileStructsQuick.size", offsetof(_FindFileStructsQuick, m_dwSize), 40},
        {"_FindFileStructsQuick.sector count", offsetof(_FindFileStructsQuick, m_dwSectorCount), 44},
        {"sizeof _FindFileStructsQuick", sizeof(_FindFileStructsQuick), 48},
        {"_FindScannedFileStruct.start low", offsetof(_FindScannedFileStruct, m_dwStartSectorLow), 8},
        {"_FindScannedFileStruct.start high", offsetof(_FindScannedFileStruct, m_dwStartSectorHigh), 12},
        {"_FindScannedFileStruct.size", offsetof(_FindScannedFileStruct, m_dwSize), 16},
        {"sizeof _FindScannedFileStruct", sizeof(_FindScannedFileStruct), 24},
        {"_driveInfo.mount path", offsetof(_driveInfo, m_pszMountPath), 8},
        {"_driveInfo.file system", offsetof(_driveInfo, m_pszFileSystem), 16},
        {"_driveInfo.boot signature", offsetof(_driveInfo, m_dwBootSignature), 24},
        {"_driveInfo.sectors per cluster", offsetof(_driveInfo, m_dwSectorsPerCluster), 28},
        {"_driveInfo.bytes per sector", offsetof(_driveInfo, m_dwBytesPerSector), 32},
        {"_driveInfo.free blocks", offsetof(_driveInfo, m_dwFreeBlocks), 36},
        {"_driveInfo.free bytes", offsetof(_driveInfo, m_ullFreeBytes), 40},
        {"_driveInfo.total bytes", offsetof(_driveInfo, m_ullTotalBytes), 48},
        {"_driveInfo.removable", offsetof(_driveInfo, m_dwRemovable), 56},
        {"_driveInfo.device path", offsetof(_driveInfo, m_pszDevicePath), 64},
        {"sizeof _driveInfo", sizeof(_driveInfo), 72},
        {"PysicalDrive.scheme", offsetof(PysicalDrive, m_pszScheme), 8},
        {"PysicalDrive.spare", offsetof(PysicalDrive, m_dwSpare), 16},
        {"PysicalDrive.blocks", offsetof(PysicalDrive, m_dwBlocks), 20},
        {"PysicalDrive.model", offsetof(PysicalDrive, m_pszModel), 24},
        {"sizeof PysicalDrive", sizeof(PysicalDrive), 32},
        {"ListResult.records", offsetof(ListResult, m_ppRecords), 8},
        {"sizeof ListResult", sizeof(ListResult), 16},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every moved
    // field and the first one of a record shows where the shift begins.
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, r.actual) << r.field;
}

// The records are declared without braces, so nothing zeroes them beforehand: the values checked
// must come from their constructors or member initialisers. Adding {} could hide a field that
// those leave unset.
TEST(RecordLayout, ConstructorsInitialiseEveryField) {
    _FindFileStructs found;
    EXPECT_EQ(0u, found.m_ullFirstCluster);
    EXPECT_EQ(nullptr, found.m_pszDevicePath);
    EXPECT_EQ(0u, found.m_dwSectorCount);
    // ASSERT ends the test at the first stray character instead of reporting each element of the
    // array; the records further down are then not checked.
    for (wchar_t c : found.m_wszName)
        ASSERT_EQ(L'\0', c);
    EXPECT_TRUE(found.m_strName.IsEmpty());
    _ScanResult scan;
    for (char c : scan.m_szShortName)
        ASSERT_EQ('\0', c);
    EXPECT_EQ(nullptr, scan.m_pwszFolderPath);
    _Message1 message;
    EXPECT_EQ(nullptr, message.m_pszName);
    EXPECT_EQ(0u, message.m_dwValue);
    EXPECT_TRUE(message.m_strText.IsEmpty());
    EXPECT_EQ(nullptr, message.m_pContext);
    _FindFileStructsQuick quick;
    EXPECT_TRUE(quick.m_strName.IsEmpty() && quick.m_strFolder.IsEmpty() && quick.m_strLongName.IsEmpty());
    // The fields are unsigned and should all be zero, so one sum covers the four: a single field
    // left nonzero makes it nonzero.
    EXPECT_EQ(0u, quick.m_ullFirstCluster + quick.m_byFolder + quick.m_dwSize + quick.m_dwSectorCount);
    _FindScannedFileStruct carved;
    EXPECT_TRUE(carved.m_strName.IsEmpty());
    EXPECT_EQ(0u, carved.m_dwStartSectorLow + carved.m_dwStartSectorHigh + carved.m_dwSize);
}

// Each field gets a value that differs from its default, so a member the copy constructor forgets
// cannot pass as copied. The callback in AppRecorder.cpp takes its _Message1 by value and relies
// on such copies.
TEST(RecordCopies, MessageCopyCarriesAllFourFields) {
    // Only the address of this local matters; it stands for a caller's context, which the copy
    // must carry as a bare pointer.
    int context = 0;
    _Message1 message;
    message.m_pszName = "No of Files";
    message.m_dwValue = 7;
    message.m_strText = "DCIM/";
    message.m_pContext = &context;
    const _Message1 copy(message);
    EXPECT_STREQ("No of Files", copy.m_pszName);
    EXPECT_EQ(7u, copy.m_dwValue);
    // EXPECT_EQ on two char pointers compares addresses, not characters, so equal text in a
    // separate buffer would fail here. EXPECT_STREQ above compares the characters instead.
    EXPECT_EQ(message.m_strText.GetString(), copy.m_strText.GetString()) << "the text is a shared copy";
    EXPECT_EQ(&context, copy.m_pContext);
}

TEST(RecordValues, SectorCountsClustersAndAttributeClasses) {
    // The count rounds up: 512 bytes fill one sector, and byte 513 needs a second. An empty file
    // takes none.
    EXPECT_EQ(0u, SectorCountOf(0, 512));
    EXPECT_EQ(1u, SectorCountOf(1, 512));
    EXPECT_EQ(1u, SectorCountOf(512, 512));
    EXPECT_EQ(2u, SectorCountOf(513, 512));
    // Rounding up adds 511 before dividing. In 32 bits 0xFFFFFFFF + 511 would wrap to 510 and give
    // 0 sectors; in 64 bits it is 4294967806, and divided by 512 that gives 8388608.
    EXPECT_EQ(8388608u, SectorCountOf(0xFFFFFFFFull, 512)) << "computed in 64 bits";
    // A sector size of zero yields zero instead of dividing by it.
    EXPECT_EQ(0u, SectorCountOf(100, 0));

    // The high word moves up 16 bits and the low word fills the gap: 0x0012 and 0x3456 give
    // 0x123456. The upper half stays zero because bit 15 of the high word is clear.
    EXPECT_EQ(0x0000000000123456ull, WidenFirstCluster(0x0012, 0x3456));
    // 0x8000 shifted up 16 bits sets bit 31, and the result is widened as a signed 32-bit value,
    // so 0x80000002 becomes 0xFFFFFFFF80000002. Code that compares or stores clusters has to
    // expect the filled upper half.
    EXPECT_EQ(0xFFFFFFFF80000002ull, WidenFirstCluster(0x8000, 0x0002)) << "bit 15 of the high word widens";

    // The three inputs differ only in their two low bits: 0x20 alone gives class 2, with bit 0
    // added class 1, with bit 1 added class 0.
    EXPECT_EQ(2u, AttributeClassOf(0x20));
    EXPECT_EQ(1u, AttributeClassOf(0x21));
    EXPECT_EQ(0u, AttributeClassOf(0x22));
}

// The test sets one field of each kind, a plain number, a counted string inside the nested record
// and a wide array held in place, because each is copied in its own way.
TEST(RecordCopies, CopiesShareStringsAndLeaveTheOriginalIntact) {
    _tagFindAdvScanFileStruct original;
    original.m_byDriveNumber = 3;
    original.m_File.m_strName = "PHOTO.JPG";
    original.m_File.m_wszName[0] = L'P';
    {
        // The inner block destroys the copy before the original is read again. The copy must give
        // up only its own share of the string; if it freed the block, the last check would read
        // released memory.
        _tagFindAdvScanFileStruct copy(original);
        EXPECT_EQ(original.m_File.m_strName.GetString(), copy.m_File.m_strName.GetString()) << "shared block";
        EXPECT_EQ(3, copy.m_byDriveNumber);
        // The wide name lies inside the record, so the copy has its own characters and not a
        // pointer to the original's.
        EXPECT_EQ(L'P', copy.m_File.m_wszName[0]);
    }
    EXPECT_STREQ("PHOTO.JPG", original.m_File.m_strName.GetString());
}

} // namespace
