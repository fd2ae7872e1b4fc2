// The export forwarders the FAT plug-ins share, defined here on a plug-in object of this test whose
// operations hide the engine's and record their calls: every export reaches the plug-in object's own
// operation (so one that a later FAT type declares anew is the one that runs), string arguments arrive as
// the caller gave them, and an exception thrown below an export becomes that export's failure code.
#include "FAT32FileSystem.h"
#include "PluginExports.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The forwarders call through an object of this class, so name lookup stops at the members
// declared here and doesn't reach the engine's of the same name. Each one hands Record a line of
// its name or a short tag, plus the arguments worth telling apart.
class RecordingApp : public CFAT32FileSystem {
public:
    std::vector<std::string> calls;
    // Record reads this after it has stored the call, so a call that throws still shows up in the
    // list.
    bool throwing = false;
    // SetUp leaves this as the last test set it, so a test that depends on it must set it first.
    int answer = 0; // what the next operation returns

    // The leading letter tells the three Initialize overloads apart, since a forwarder that picked
    // the wrong one would otherwise look the same. The path must not be null, because a
    // std::string is built from it.
    int Initialize(char* devicePath, FileFoundCallback) { return Record("D " + std::string(devicePath)); }
    int Initialize(CStringA imagePath, FileFoundCallback) {
        return Record("I " + std::string(imagePath.GetString()));
    }
    int Initialize(int drive, _ULARGE_INTEGER start, AdvScanFileCallback) {
        return Record("P " + std::to_string(drive) + " " + std::to_string(start.QuadPart));
    }
    int DeInitialize() { return Record("DeInitialize"); }
    int ScanDrive() { return Record("ScanDrive"); }
    int QuickScan(char* devicePath, QuickScanCallback) {
        return Record("QuickScan " + std::string(devicePath));
    }
    int SectorScan(char* devicePath, AdvScanCallback) {
        return Record("SectorScan " + std::string(devicePath));
    }
    // Record's result is dropped here, so the answer field can't reach the caller, but an
    // exception still can.
    void SetPauseContinueStop(int state) { Record("Pause " + std::to_string(state)); }
    // The parameter is one byte wide, so a wider state is cut before it is recorded: 0x102 arrives
    // as 2.
    void SetQuickScanPause(uint8_t state) { Record("QuickPause " + std::to_string(state)); }
    int RecoverForPreview(_ULARGE_INTEGER, CStringA output, uint32_t, char*, CStringA, uint32_t size) {
        return Record("RecoverForPreview " + std::string(output.GetString()) + " " + std::to_string(size));
    }
    // Of the two 64-bit arguments only the second is recorded. The row passes 0 and 99, so a
    // forwarder that swapped them would record 0.
    int RecoverFromKnownCluster(CStringA output, _ULARGE_INTEGER, uint32_t, _ULARGE_INTEGER start, uint32_t,
                                uint32_t) {
        return Record("RecoverFromKnownCluster " + std::string(output.GetString()) + " " +
                      std::to_string(start.QuadPart));
    }
    int RecoverFilePhysical(CStringA output, _tagFindAdvScanFileStruct*) {
        return Record("RecoverFilePhysical " + std::string(output.GetString()));
    }
    int RecoverFile(CStringA shortName, CStringA longName, unsigned char, uint32_t, short, CStringA, CStringA,
                    _ULARGE_INTEGER, uint32_t, uint32_t, _ULARGE_INTEGER, const char*) {
        return Record("RecoverFile " + std::string(shortName.GetString()) + " " + longName.GetString());
    }
    int GetClusterChain(char*, CStringA path, _ULARGE_INTEGER&, uint32_t&, CStringA&) {
        return Record("GetClusterChain " + std::string(path.GetString()));
    }
    int CheckCrossLinks(_ULARGE_INTEGER, CStringA, uint32_t size, short, short&, CStringA&, uint32_t&) {
        return Record("CheckCrossLinks " + std::to_string(size));
    }
    int RawFilePreview(_ULARGE_INTEGER, const char* tempPath, uint32_t, unsigned short, char*, const char*,
                       uint32_t, int, ThumbCallback) {
        return Record("RawFilePreview " + std::string(tempPath));
    }

private:
    int Record(const std::string& call) {
        calls.push_back(call);
        if (throwing) throw std::runtime_error("below the export");
        return answer;
    }
};

// One object serves every test in the process, so its state carries over unless SetUp clears it.
RecordingApp g_app;

} // namespace

// Expanded at file scope after g_app, which it names. Rows is a free function, so its unqualified
// calls such as ScanDrive() find these exports and not the members of RecordingApp.
QUENLO_FAT_PLUGIN_EXPORTS(g_app)

namespace {

struct ForwarderRow {
    const char* name;
    std::function<int()> call;
    // ScanDisk and ScanDrive share one value here, as both end in the ScanDrive operation.
    std::string reached; // the call the plug-in object records
    int failure;         // the export's result when the operation throws
};

std::vector<ForwarderRow> Rows() {
    // Both are static because the lambdas capture nothing and run after Rows has returned. The
    // device is a writable array since the exports take a plain char pointer.
    static char device[] = "/dev/disk9";
    // The literal holds a single backslash, which shows that the path isn't rewritten on its way
    // down.
    static std::string path = "A\\B.TXT";
    return {
        {"InitialisePlugInD", [] { return InitialisePlugInD(device, nullptr); }, "D /dev/disk9", 3},
        {"InitialisePlugInI", [] { return InitialisePlugInI(CStringA("v.img"), nullptr); }, "I v.img", 3},
        {"InitialisePlugInP", [] { return InitialisePlugInP(2, MakeULarge(63), nullptr); }, "P 2 63", 3},
        {"DeInitializePlugIn", [] { return DeInitializePlugIn(); }, "DeInitialize", 3},
        {"ScanDrive", [] { return ScanDrive(); }, "ScanDrive", 3},
        {"ScanDisk", [] { return ScanDisk(); }, "ScanDrive", 3},
        {"QuickScan", [] { return QuickScan(device, nullptr); }, "QuickScan /dev/disk9", 3},
        {"SectorScan", [] { return SectorScan(device, nullptr); }, "SectorScan /dev/disk9", 3},
        {"RecoverForPreview",
         [] { return RecoverForPreview(MakeULarge(5), CStringA("out"), 0, device, CStringA(), 700); },
         "RecoverForPreview out 700", 101},
        {"RecoverFromKnownCluster",
         [] { return RecoverFromKnownCluster(CStringA("out"), MakeULarge(0), 0, MakeULarge(99), 0, 1); },
         "RecoverFromKnownCluster out 99", 101},
        {"RecoverFilePhysical", [] { return RecoverFilePhysical(CStringA("out"), nullptr); },
         "RecoverFilePhysical out", 101},
        {"RecoverFile",
         [] {
             return RecoverFile(CStringA("short"), CStringA("long"), 0, 0, 0, CStringA(), CStringA(),
                                MakeULarge(0), 0, 0, MakeULarge(0), nullptr);
         },
         "RecoverFile short long", 3},
        {"GetClusterChain",
         [] {
             // The export takes these by reference, so they need to be named variables. The
             // recording operation leaves them alone.
             _ULARGE_INTEGER sector = MakeULarge(0);
             uint32_t offset = 0;
             CStringA chain;
             return GetClusterChain(device, CStringA(path.c_str()), sector, offset, chain);
         },
         "GetClusterChain A\\B.TXT", 3},
        {"CheckCrossLinks",
         [] {
             short status = 0;
             CStringA chain;
             uint32_t count = 0;
             return CheckCrossLinks(MakeULarge(3), CStringA(), 4096, 0, status, chain, count);
         },
         "CheckCrossLinks 4096", 102},
        {"RawFilePreview",
         [] { return RawFilePreview(MakeULarge(3), "/tmp/copy", 0, 1, device, "", 10, 0, nullptr); },
         "RawFilePreview /tmp/copy", 3},
    };
}

class ExportForwarders : public ::testing::Test {
protected:
    void SetUp() override {
        g_app.calls.clear();
        g_app.throwing = false;
    }
};

TEST_F(ExportForwarders, EachExportReachesThePluginObjectsOwnOperation) {
    for (const ForwarderRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        g_app.calls.clear();
        // 40 equals none of the failure codes in the table (3, 101, 102), so it can only have come
        // from the operation itself.
        g_app.answer = 40;
        EXPECT_EQ(row.call(), 40);
        // Comparing the whole list also fails an export that reaches a second operation or calls
        // the same one twice.
        EXPECT_EQ(g_app.calls, std::vector<std::string>{row.reached});
    }
}

TEST_F(ExportForwarders, AnExceptionBelowAnExportBecomesItsFailureCode) {
    g_app.throwing = true;
    for (const ForwarderRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.failure);
    }
    // The pause exports answer 0 whatever happens below them.
    EXPECT_EQ(CallPauseScan(2), 0);
    EXPECT_EQ(PauseQuickScan(0x102), 0);
}

TEST_F(ExportForwarders, PauseExportsSetTheWordAndTheLowByteOfTheQuickScanStateAndTheFileCheckDoesNothing) {
    EXPECT_EQ(CallPauseScan(1), 0);
    EXPECT_EQ(PauseQuickScan(0x102), 0);
    // Starts non-empty so that clearing it would be noticed as well as writing to it.
    CStringA untouched("as it was");
    EXPECT_EQ(CheckFileInFAT(MakeULarge(1), CStringA("x"), 1, untouched), 0);
    EXPECT_STREQ(untouched.GetString(), "as it was");
    // 0x102 is 258, whose low byte is 2. The list has no third entry, so CheckFileInFAT reached no
    // recording operation.
    EXPECT_EQ(g_app.calls, (std::vector<std::string>{"Pause 1", "QuickPause 2"}));
}

} // namespace
