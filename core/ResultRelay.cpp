// The result relay: the receivers' tables, the batches and the quick-scan record rules.
//
// Implementation notes:
// - A relayed message's name points at the characters of the plug-in's argument (valid for the call, as
//   the message is); its text is the core's copy. The core's own messages use the core's constants.
// - Pointer arrays of normal and quick batches live for the call; the records live in the ResultStore.
// - A plug-in's array or list given as null counts as empty, whatever count comes with it.
// - No exception may leave a receiver into the plug-in's frames: a batch that cannot be built is dropped.
#include "ResultRelay.h"

#include "CoreGlobals.h"
#include "DirEntry.h"
#include "PluginMessages.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

namespace {

// One message for the stored callback, or nothing when none is stored.
void Send(const char* name, uint32_t value, const CStringA& text, _DataRecoverd* data = nullptr) {
    relay::SendMessage(theApp.m_pCallback, theApp.m_pContext, name, value, text, data);
}

void SendDataLoading() {
    Send(msg::kDataLoading, 0, CStringA());
}

template <typename Record> _DataRecoverd* AsData(Record** pointers) {
    return reinterpret_cast<_DataRecoverd*>(pointers);
}

// Runs a receiver's body; nothing thrown inside reaches the plug-in.
template <typename Body> void Receive(const char* receiver, Body body) noexcept {
    try {
        body();
    } catch (...) {
        std::fprintf(stderr, "%s: a message was dropped (out of memory)\n", receiver);
    }
}

// ---- Batches
// -----------------------------------------------------------------------------------------------

void SendNormalBatch(const CStringA& text, uint32_t count, _FindFileStructs* found) {
    if (!found) count = 0;
    g_Results.AdoptFound(found, count);
    auto pointers = std::make_unique<_FindFileStructs*[]>(count);
    for (uint32_t i = 0; i < count; ++i)
        pointers[i] = &found[i];
    SendDataLoading();
    Send(msg::kFinishedScan, count, text, AsData(pointers.get()));
}

void SendQuickBatch(const char* name, const CStringA& text, uint64_t unit,
                    std::vector<_ScanResult>* results) {
    const uint32_t count = results ? uint32_t(results->size()) : 0;
    _FindFileStructsQuick* records = g_Results.NewQuickBatch(count);
    auto pointers = std::make_unique<_FindFileStructsQuick*[]>(count);
    for (uint32_t i = 0; i < count; ++i) {
        relay::FillQuickRecord(records[i], (*results)[i], unit);
        pointers[i] = &records[i];
    }
    SendDataLoading();
    Send(name, count, text, AsData(pointers.get()));
}

void SendFat12Batch(const char* name, const CStringA& text, uint32_t count, _FindFileStructs* found) {
    // The array is the core's once sent; released once copied, also when the batch cannot be built.
    const std::unique_ptr<_FindFileStructs[]> owned(found);
    if (!found) count = 0;
    _FindFileStructsQuick* records = g_Results.NewQuickBatch(count);
    auto pointers = std::make_unique<_FindFileStructsQuick*[]>(count);
    std::printf("Number of elements in array : %u\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        std::printf("File Name : %s\nFile size : %u\nFinished in Coredll\n", found[i].m_strName.GetString(),
                    found[i].m_dwSize);
        relay::FillQuickRecord(records[i], found[i]);
        pointers[i] = &records[i];
    }
    std::fflush(stdout);
    SendDataLoading();
    Send(name, count, text, AsData(pointers.get()));
}

void SendScannedBatch(std::vector<_AdvanvedScan>* carved) {
    const uint32_t count = carved ? uint32_t(carved->size()) : 0;
    _FindScannedFileStruct** pointers = g_Results.NewScannedBatch(count);
    for (uint32_t i = 0; i < count; ++i) {
        const _AdvanvedScan& file = (*carved)[i];
        _FindScannedFileStruct& record = *pointers[i];
        record.m_strName = file.m_strName;
        record.m_dwStartSectorLow = file.m_StartSector.LowPart;
        record.m_dwStartSectorHigh = file.m_StartSector.HighPart;
        record.m_dwSize = file.m_dwSize;
    }
    SendDataLoading();
    Send(msg::kFinishedAdvScan, count, CStringA(), AsData(pointers));
}

// ---- Message shapes
// ----------------------------------------------------------------------------------------

bool IsNormalScanPhase(const CStringA& phase) {
    return phase == msg::kPhaseReadBootSector || phase == msg::kPhaseScanDirectoryTree ||
           phase == msg::kPhaseScanDirectory;
}

// The plug-ins' step report: every text argument is the name itself, no device, sector and size 0.
bool IsStepReport(const CStringA& second, const CStringA& third, const CStringA& longName,
                  const CStringA& sourceName, const char* devicePath, _ULARGE_INTEGER sector, uint32_t size) {
    return second == msg::kStepUp && third == msg::kStepUp && longName == msg::kStepUp &&
           sourceName == msg::kStepUp && devicePath == nullptr && sector.QuadPart == 0 && size == 0;
}

// The codes of the file-type checkers that name a carved file's type: 0-13, 20, 21, 30, 80 and 121-162.
struct ExtensionRow {
    uint32_t code;
    const char* extension;
};

constexpr ExtensionRow kCheckFileExtensions[] = {
    {0, "CRW"},     {1, "NEF"},    {2, "PEF"},   {3, "SR2"},    {4, "ORF"},    {5, "X3F"},    {6, "RAR"},
    {7, "ZIP"},     {8, "PNG"},    {9, "JPEG"},  {10, "XLS"},   {11, "HTML"},  {12, "PDF"},   {13, "MID"},
    {20, "CR2"},    {21, "MOV"},   {30, "SRF"},  {80, "MP3"},   {121, "ARJ"},  {122, "MP1"},  {123, "M1V"},
    {124, "FBX"},   {125, "EML"},  {126, "NSF"}, {127, "HLP"},  {128, "LWP"},  {129, "RPT"},  {130, "WRI"},
    {131, "AIF"},   {132, "AIFF"}, {133, "DVF"}, {134, "M4B"},  {135, "LSO"},  {136, "ASX"},  {137, "BKF"},
    {138, "JAR"},   {139, "GZ"},   {140, "URL"}, {141, "GZIP"}, {142, "RM"},   {143, "MIDI"}, {144, "MBX"},
    {145, "VSS"},   {146, "VSD"},  {147, "VST"}, {148, "MDX"},  {149, "RA"},   {150, "AI"},   {151, "3GPP"},
    {152, "3GPP2"}, {153, "PRM"},  {154, "DBC"}, {155, "EMF"},  {156, "FH11"}, {157, "JP2"},  {158, "FH9"},
    {159, "FH8"},   {160, "EPX"},  {161, "DXF"}, {162, "XAR"},
};

static_assert(std::size(kCheckFileExtensions) == 60, "one row per code that names a type");

CStringA QuickDisplayName(const _ScanResult& entry) {
    if (!entry.m_strLongName.IsEmpty()) return entry.m_strLongName;
    const CStringA shown = fat::RecordShortName(entry.m_szShortName, entry.m_byAttribute);
    if ((entry.m_byAttribute & fat::kAttrDirectory) == 0) return shown;
    return CStringA(fat::PathComponent(shown.GetString(), true).c_str());
}

} // namespace

namespace relay {

void SendMessage(UserInterfaceCallback callback, void* context, const char* name, uint32_t value,
                 const CStringA& text, _DataRecoverd* data) {
    if (!callback) return;
    _Message1 message;
    message.m_pszName = name;
    message.m_dwValue = value;
    message.m_strText = text;
    message.m_pContext = context;
    callback(message, data);
}

void SendToApplication(const char* name, uint32_t value) {
    Send(name, value, CStringA());
}

const char* CheckFileExtension(uint32_t code) {
    for (const ExtensionRow& row : kCheckFileExtensions)
        if (row.code == code) return row.extension;
    return nullptr;
}

void FillQuickRecord(_FindFileStructsQuick& record, const _ScanResult& entry, uint64_t unit) {
    constexpr uint64_t kDefaultUnit = 512;
    record.m_strName = QuickDisplayName(entry);
    record.m_strFolder = entry.m_strFolderPath;
    record.m_ullFirstCluster = uint64_t(entry.m_wFirstClusterHigh) << 16 | entry.m_wFirstClusterLow;
    record.m_byFolder = (entry.m_byAttribute & fat::kAttrDirectory) ? 1 : 0;
    record.m_strLongName = entry.m_strLongName;
    record.m_dwSize = entry.m_dwSize;
    // The size is 32-bit: a unit past that range gives what the range's top gives.
    const uint64_t bytes = unit == 0 ? kDefaultUnit : unit;
    record.m_dwSectorCount = SectorCountOf(entry.m_dwSize, bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes));
}

void FillQuickRecord(_FindFileStructsQuick& record, const _FindFileStructs& element) {
    record.m_strName = element.m_strName;
    record.m_strFolder = element.m_strFolderPath;
    record.m_ullFirstCluster = element.m_ullFirstCluster;
    record.m_strLongName = element.m_strLongName;
    record.m_dwSize = element.m_dwSize;
    record.m_dwSectorCount = element.m_dwSectorCount;
}

} // namespace relay

void ProcessFile(CStringA message, CStringA secondText, CStringA thirdText, uint64_t, uint8_t, CGoodTime,
                 _ULARGE_INTEGER sector, uint32_t value, CStringA longName, CGoodTime, uint32_t size,
                 char* devicePath, CStringA sourceName, wchar_t*, wchar_t*, wchar_t*,
                 _FindFileStructs* found) {
    Receive("ProcessFile", [&] {
        if (!theApp.m_pCallback) {
            // The array is the core's once sent; with nobody to hand it to it goes at once.
            if (message == msg::kFinishedScan) ResultStore::ReleaseFound(found);
            return;
        }
        const char* name = message.GetString();
        if (message == msg::kNoOfFiles || message == msg::kDisconnected) {
            Send(name, value, thirdText);
        } else if (message == msg::kFinishedScan) {
            SendNormalBatch(thirdText, value, found);
        } else if (message == msg::kProgress) {
            if (IsNormalScanPhase(secondText)) Send(name, value, thirdText);
        } else if (message == msg::kStepUp) {
            if (IsStepReport(secondText, thirdText, longName, sourceName, devicePath, sector, size))
                Send(name, value, thirdText);
        }
        // Any other name, a single found file included, is dropped.
    });
}

void ProcessFileQuick(CStringA message, CStringA, CStringA thirdText, uint64_t unit, uint8_t, CGoodTime,
                      _ULARGE_INTEGER, uint32_t value, CStringA, CGoodTime, uint32_t, char*, CStringA,
                      wchar_t*, wchar_t*, wchar_t*, std::vector<_ScanResult>* results,
                      _FindFileStructs* found) {
    Receive("ProcessFileQuick", [&] {
        if (!theApp.m_pCallback) {
            if (message == msg::kQuickFat12) ResultStore::ReleaseFound(found);
            return;
        }
        const char* name = message.GetString();
        if (message == msg::kDisconnected) {
            Send(name, 0, thirdText);
        } else if (message == msg::kNoOfFiles || message == msg::kProgress || message == msg::kSetRange ||
                   message == msg::kSetStep) {
            Send(name, value, thirdText);
        } else if (message == msg::kFinishedScan) {
            std::printf("\n\n\nFINISHED\n\n\n");
            std::fflush(stdout);
        } else if (message == msg::kQuickFat32 || message == msg::kQuickFat16) {
            SendQuickBatch(name, thirdText, unit, results);
        } else if (message == msg::kQuickFat12) {
            SendFat12Batch(name, thirdText, value, found);
        }
    });
}

void ProcessScannedFile(CStringA message, _ULARGE_INTEGER, uint32_t number, _ULARGE_INTEGER, uint32_t code,
                        uint32_t, std::vector<_AdvanvedScan>* carved) {
    Receive("ProcessScannedFile", [&] {
        if (!theApp.m_pCallback) return;
        const char* name = message.GetString();
        if (message == msg::kSetRange || message == msg::kSetStep || message == msg::kDisconnected ||
            message == msg::kNoOfFiles) {
            Send(name, number, CStringA());
        } else if (message == msg::kCheckFile) {
            // A code without a type keeps the text of the last one.
            if (const char* extension = relay::CheckFileExtension(code))
                m_ptCheckFile.m_strText.Format("%u.%s", number, extension);
            Send(name, number, m_ptCheckFile.m_strText);
        } else if (message == msg::kFinishedAdvScan) {
            SendScannedBatch(carved);
        }
    });
}

void ProcessThumb(ThumbInformation*) {}

void ProcessAdvScannedFile(_tagFindAdvScanFileStruct, int) {}

void ProcessFileUniCode(_ScanResultNTFS, int) {}

void FinishedScan(CStringA, uint32_t, unsigned char*) {}
