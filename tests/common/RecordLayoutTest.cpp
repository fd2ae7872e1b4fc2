// The records that cross bundle boundaries: frozen layouts, initialised fields and the derived values.
#include "ScanRecords.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(RecordLayout, OffsetsAndSizesAreFrozen) {
    struct Row {
        const char* field;
        size_t actual, expected;
    };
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
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, r.actual) << r.field;
}

TEST(RecordLayout, ConstructorsInitialiseEveryField) {
    _FindFileStructs found;
    EXPECT_EQ(0u, found.m_ullFirstCluster);
    EXPECT_EQ(nullptr, found.m_pszDevicePath);
    EXPECT_EQ(0u, found.m_dwSectorCount);
    for (wchar_t c : found.m_wszName)
        ASSERT_EQ(L'\0', c);
    EXPECT_TRUE(found.m_strName.IsEmpty());
    _ScanResult scan;
    for (char c : scan.m_szShortName)
        ASSERT_EQ('\0', c);
    EXPECT_EQ(nullptr, scan.m_pwszFolderPath);
}

TEST(RecordValues, SectorCountsClustersAndAttributeClasses) {
    EXPECT_EQ(0u, SectorCountOf(0, 512));
    EXPECT_EQ(1u, SectorCountOf(1, 512));
    EXPECT_EQ(1u, SectorCountOf(512, 512));
    EXPECT_EQ(2u, SectorCountOf(513, 512));
    EXPECT_EQ(8388608u, SectorCountOf(0xFFFFFFFFull, 512)) << "computed in 64 bits";
    EXPECT_EQ(0u, SectorCountOf(100, 0));

    EXPECT_EQ(0x0000000000123456ull, WidenFirstCluster(0x0012, 0x3456));
    EXPECT_EQ(0xFFFFFFFF80000002ull, WidenFirstCluster(0x8000, 0x0002)) << "bit 15 of the high word widens";

    EXPECT_EQ(2u, AttributeClassOf(0x20));
    EXPECT_EQ(1u, AttributeClassOf(0x21));
    EXPECT_EQ(0u, AttributeClassOf(0x22));
}

TEST(RecordCopies, CopiesShareStringsAndLeaveTheOriginalIntact) {
    _tagFindAdvScanFileStruct original;
    original.m_byDriveNumber = 3;
    original.m_File.m_strName = "PHOTO.JPG";
    original.m_File.m_wszName[0] = L'P';
    {
        _tagFindAdvScanFileStruct copy(original);
        EXPECT_EQ(original.m_File.m_strName.GetString(), copy.m_File.m_strName.GetString()) << "shared block";
        EXPECT_EQ(3, copy.m_byDriveNumber);
        EXPECT_EQ(L'P', copy.m_File.m_wszName[0]);
    }
    EXPECT_STREQ("PHOTO.JPG", original.m_File.m_strName.GetString());
}

} // namespace
