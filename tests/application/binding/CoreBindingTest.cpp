// The core binding on fake core bundles: loaded on the first call only, a missing bundle or function ends
// the program with its diagnostic, every other function works, and the arguments arrive adapted.
#include "CoreBinding.h"
#include "FakeAppFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using apptest::FakeAppFolder;
using testing::HasSubstr;

// The folder every test of this process binds to: the core without FATDriveCount. Death tests bind
// folders of their own in the child before its first call.
FakeAppFolder* g_processFolder = nullptr;

// Builds the shared folder before the first test runs and removes it after the last one, so every
// test outside a death test's child goes through the same bound core.
class ProcessFolder : public testing::Environment {
public:
    void SetUp() override {
        g_processFolder = new FakeAppFolder(QUENLO_FAKE_LINTAVEL_WITHOUT_FATDRIVECOUNT);
        g_processFolder->use();
    }
    void TearDown() override {
        delete g_processFolder;
        g_processFolder = nullptr;
    }
};

// GoogleTest takes ownership of the environment, so nothing here deletes it. The static
// initializer registers it before main can start the tests.
const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ProcessFolder);

// Where a death test's child leaves its standard output: a name both processes compute.
std::string childStdoutPath(pid_t parent, const char* test) {
    // The child passes getppid() and the parent getpid(), which are the same number, so both
    // arrive at one name without handing anything over.
    return "/tmp/quenlo-app-binding-" + std::to_string(parent) + "-" + test + ".out";
}

// In the child: standard output goes to the file the parent reads afterwards.
void redirectStdout(const char* test) {
    if (!std::freopen(childStdoutPath(getppid(), test).c_str(), "w", stdout)) _exit(90);
}

// Reads the file and deletes it, which serves two purposes: called before a death test it clears
// what an earlier run may have left, called after it yields what the child printed. A missing file
// gives an empty text.
std::string takeChildStdout(const char* test) {
    const std::string path = childStdoutPath(getpid(), test);
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

// Releases the pointer array and the list itself with free, but not the records the array points
// to. Null is accepted, as a list wrapper may return it.
void freeList(ListResult* list) {
    if (!list) return;
    std::free(list->m_ppRecords);
    std::free(list);
}

// One callback as it arrived. The name is a copy, so it stays readable after the message that
// carried it is gone.
struct Reported {
    std::string name;
    uint32_t value = 0;
    void* context = nullptr;
    std::thread::id thread;
};
// Filled by recordMessage without a lock and emptied before each CoreCalls test.
std::vector<Reported> g_reported;

// A null name is stored as an empty text, because a std::string must not be built from null.
void recordMessage(_Message1 message, _DataRecoverd*) {
    g_reported.push_back({message.m_pszName ? message.m_pszName : "", message.m_dwValue, message.m_pContext,
                          std::this_thread::get_id()});
}

// ---- Loading ----

void checkNothingIsLoadedBeforeTheFirstCall() {
    // The exit code tells which check failed: 1 to 3 for the state before the first call, 4 to 6
    // for the state after it, 7 for the second call.
    FakeAppFolder folder(QUENLO_FAKE_LINTAVEL_FULL);
    folder.use();
    if (ql::CoreBinding::isBound()) _exit(1);
    // RTLD_NOLOAD loads nothing and only asks whether the object is already in the process. Null
    // is right here; after the first call the same question must give a handle.
    if (dlopen(folder.corePath().c_str(), RTLD_NOW | RTLD_NOLOAD)) _exit(2);
    if (!folder.log().empty()) _exit(3);
    freeList(ql::core::QL_RefreshVolume());
    if (!ql::CoreBinding::isBound()) _exit(4);
    if (!dlopen(folder.corePath().c_str(), RTLD_NOW | RTLD_NOLOAD)) _exit(5);
    if (folder.log() != std::vector<std::string>{"load", "RefreshVolume 0"}) _exit(6);
    freeList(ql::core::QL_RefreshVolume());
    // The second call adds its own line but no second "load", which shows that the bundle stays
    // bound.
    if (folder.log() != std::vector<std::string>{"load", "RefreshVolume 0", "RefreshVolume 0"}) _exit(7);
    _exit(0);
}

TEST(CoreBindingLoad, NothingIsLoadedBeforeTheFirstWrapperCallAndTheBundleOnlyOnce) {
    // The check runs in a child process, so this process's own binding is not touched. The empty
    // pattern accepts whatever the child writes to standard error.
    EXPECT_EXIT(checkNothingIsLoadedBeforeTheFirstCall(), testing::ExitedWithCode(0), "");
}

void normalScanWithoutScanDrive() {
    redirectStdout("NoScanDrive");
    FakeAppFolder folder(QUENLO_FAKE_LINTAVEL_WITHOUT_SCANDRIVE);
    folder.use();
    // Lists and the other scans work.
    freeList(ql::core::QL_RefreshVolume());
    char volume[] = "/media/tester/CARD";
    // A missing ScanDrive must not disturb its neighbours: 12 and 13 are the results CoreCalls
    // expects of the same two wrappers.
    if (ql::core::QL_QuickScan(volume, nullptr, nullptr) != 12) _exit(1);
    if (ql::core::SectorScan(volume, nullptr, nullptr) != 13) _exit(2);
    ql::core::QL_NormalScan(volume, nullptr, nullptr);
    // Reached only when the call above returned; a normal exit then fails the SIGABRT expectation.
    _exit(3);
}

TEST(CoreBindingLoad, WithoutScanDriveTheFirstNormalScanAbortsWithItsDiagnostic) {
    takeChildStdout("NoScanDrive");
    EXPECT_EXIT(normalScanWithoutScanDrive(), testing::KilledBySignal(SIGABRT),
                HasSubstr("undefined symbol: ScanDrive"));
    // Standard output sent to a file is fully buffered and abort need not flush it, so this exact
    // match also requires the text to be flushed before the signal. It names the wrapper's
    // operation, while standard error names the missing symbol.
    EXPECT_EQ(takeChildStdout("NoScanDrive"), "No definition for NormalScan");
}

void fatDriveCountWithoutIt() {
    redirectStdout("NoFATDriveCount");
    FakeAppFolder folder(QUENLO_FAKE_LINTAVEL_WITHOUT_FATDRIVECOUNT);
    folder.use();
    ql::core::QL_FATDriveCount();
    _exit(3);
}

TEST(CoreBindingLoad, ACalledWrapperWhoseFunctionIsMissingAborts) {
    takeChildStdout("NoFATDriveCount");
    EXPECT_EXIT(fatDriveCountWithoutIt(), testing::KilledBySignal(SIGABRT), HasSubstr("FATDriveCount"));
    EXPECT_EQ(takeChildStdout("NoFATDriveCount"), "No definition for FATDriveCount");
}

// The ways loading can fail, from the outside in: no application folder, a folder without the
// bundle, a bundle without its shared object, and a file in the right place that is no ELF object.
enum class Broken { NoApplicationFolder, NoBundle, NoSharedObject, NotAnObject };

void listWithBrokenCore(Broken broken) {
    redirectStdout("NoBundle");
    FakeAppFolder folder(broken == Broken::NotAnObject ? QUENLO_FAKE_LINTAVEL_FULL : "");
    folder.use();
    // The damage is done after use() and before the first wrapper call, because that call is when
    // the binding looks for the bundle.
    if (broken == Broken::NoApplicationFolder) setenv("QUENLO_APP_BUNDLE", "/nonexistent/Quenlo.app", 1);
    if (broken == Broken::NoSharedObject)
        std::filesystem::create_directories(folder.path() +
                                            "/Contents/PlugIns/Lintavel.bundle/Contents/Linux");
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before the call below tries to load it.
    if (broken == Broken::NotAnObject) std::ofstream(folder.corePath(), std::ios::trunc) << "not an ELF file";
    ql::core::QL_RefreshVolume();
    _exit(3);
}

TEST(CoreBindingLoad, AMissingOrBrokenBundleAbortsWithTheBundleDiagnostic) {
    const struct {
        Broken broken;
        const char* stderrPart;
    } rows[] = {
        {Broken::NoApplicationFolder, "does not exist"},
        {Broken::NoBundle, "does not exist"},
        {Broken::NoSharedObject, "does not load"},
        {Broken::NotAnObject, "does not load"},
    };
    // The rows share one output file, so each row clears it before its child starts and takes it
    // afterwards. Standard output is the same for all four; only standard error tells a missing
    // folder from an object that does not load.
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.broken));
        takeChildStdout("NoBundle");
        EXPECT_EXIT(listWithBrokenCore(row.broken), testing::KilledBySignal(SIGABRT),
                    HasSubstr(row.stderrPart));
        EXPECT_EQ(takeChildStdout("NoBundle"), "No definition for Lintavel.bundle");
    }
}

void installedTableWithoutAFunction() {
    redirectStdout("Installed");
    ql::CoreTable table;
    // Only this entry is filled. Its null result must come back through the wrapper, else the
    // child exits with 1; the entry for QL_PausePhysicalEvent is left unset, so that call has to
    // abort.
    table.fp_RefreshVolume = [](int) -> ListResult* { return nullptr; };
    ql::CoreBinding::installTable(table);
    if (ql::core::QL_RefreshVolume() != nullptr) _exit(1);
    ql::core::QL_PausePhysicalEvent(1);
    _exit(3);
}

TEST(CoreBindingLoad, AnInstalledTableIsTheCoreAndLoadsNothing) {
    takeChildStdout("Installed");
    EXPECT_EXIT(installedTableWithoutAFunction(), testing::KilledBySignal(SIGABRT),
                HasSubstr("the installed table has no QL_PausePhysicalEvent"));
    EXPECT_EQ(takeChildStdout("Installed"), "No definition for QL_PausePhysicalEvent");
}

// ---- Calls through a core without FATDriveCount (this process's binding) ----

class CoreCalls : public testing::Test {
protected:
    // The log and the recorded messages belong to the whole process; without clearing both, a test
    // would see the calls of the one before it.
    void SetUp() override {
        g_processFolder->clearLog();
        g_reported.clear();
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines = g_processFolder->log();
        // "load" is logged only by the first call of the process, and which test makes it depends
        // on the filter and the order. Dropping it lets every test compare its own calls alone.
        if (!lines.empty() && lines.front() == "load") lines.erase(lines.begin());
        return lines;
    }
};

// The expected results of the scan, recovery and control calls all differ, so a wrapper tied to
// the wrong core function shows up as a wrong number. The log afterwards checks the order and the
// arguments.
TEST_F(CoreCalls, EveryOtherWrapperWorksAndHandsTheResultBackUnchanged) {
    char volume[] = "/media/tester/CARD";
    char dest[] = "/home/alice/Recovered";
    int context = 0;
    EXPECT_EQ(ql::core::SectorScan(volume, recordMessage, &context), 13);
    EXPECT_EQ(ql::core::QL_DeepScan(volume, recordMessage), 14);
    EXPECT_EQ(ql::core::QL_NormalScan(volume, recordMessage, &context), 11);
    EXPECT_EQ(ql::core::QL_WipeDrive(recordMessage, volume, &context), 1);
    EXPECT_EQ(ql::core::QL_FormatDrive(7, 8), 31);
    EXPECT_EQ(ql::core::QL_CancelEvent(), 32);
    EXPECT_EQ(ql::core::QL_PauseContinueEvent(volume, 2), 33);
    EXPECT_EQ(ql::core::QL_FreeMemory(), 34);
    EXPECT_EQ(ql::core::QL_QuickScan(volume, recordMessage, &context), 12);
    // A failed ASSERT leaves the test at once, so the null and count checks guard the access to
    // the first record below.
    for (ListResult* (*list)() : {ql::core::OV_ReadVolume, ql::core::QL_RefreshVolume}) {
        ListResult* volumes = list();
        ASSERT_NE(volumes, nullptr);
        ASSERT_EQ(volumes->m_nCount, 1);
        EXPECT_STREQ(static_cast<_driveInfo*>(volumes->m_ppRecords[0])->m_pszMountPath, "/media/tester/CARD");
        freeList(volumes);
    }
    for (ListResult* (*list)() : {ql::core::QL_PysicalVolumeList, ql::core::QL_PysicalRefreshVolume}) {
        ListResult* disks = list();
        ASSERT_NE(disks, nullptr);
        ASSERT_EQ(disks->m_nCount, 1);
        // The number follows the whole-disk scheme, major x 2^20 + minor: 8 x 1048576 + 16 =
        // 8388624, which is device 8:16.
        EXPECT_STREQ(static_cast<PysicalDrive*>(disks->m_ppRecords[0])->m_pszName, "disk8388624");
        freeList(disks);
    }
    EXPECT_EQ(ql::core::PhysicalSectorScan("disk8388624", 512, 2048, recordMessage, CStringA("Fake Card"), 0,
                                           &context),
              15);
    // The 99 does not reach the core: the log below shows 8388624, the number taken from the name,
    // in its place, and the name itself with "/dev/" in front.
    EXPECT_EQ(ql::core::QL_RecoverDeletedPhysicalFiles("disk8388624", 1, 99, 512, CStringA("/r/1.jpg"), 5, 6,
                                                       4096, 7, 1234),
              23);
    EXPECT_EQ(ql::core::QL_PausePhysicalEvent(1), 35);
    EXPECT_EQ(ql::core::QL_RecoverDeep(volume, CStringA("/r/2.png"), 1, 2, 300, 3, 99), 22);
    // The log writes numbers in decimal, so 0x1234 is expected there as 4096 + 512 + 48 + 4 =
    // 4660.
    EXPECT_EQ(ql::core::QL_RecoverNormalQuick(0x1234, 0x1, CStringA("/r/a.txt"), 3, 3, volume, dest, 1500),
              21);

    // ElementsAre fixes both order and count, so an extra or missing core call fails. Some core
    // names differ from the wrapper's: QL_DeepScan arrives as QL_ScanSector. Lines with a string
    // argument are matched by their start only, since "#" and a reference count follow the text.
    EXPECT_THAT(calls(),
                testing::ElementsAre(
                    "SectorScan /media/tester/CARD set", "QL_ScanSector /media/tester/CARD set",
                    "ScanDrive /media/tester/CARD set", "QL_WipeDrive /media/tester/CARD set",
                    "QL_CallFormatDrive 7 8", "QL_CancelEvent", "QL_PauseEvent /media/tester/CARD 2",
                    "QL_FreeMemory", "QuickScan /media/tester/CARD set", "OV_ReadVolume 0", "RefreshVolume 0",
                    "QL_PysicalVolumeList 0", "QL_PysicalRefreshVolume 0",
                    testing::StartsWith("PhysicalSectorScan 8388624 512 2048 Fake Card#"),
                    testing::StartsWith("QL_RecoverDeletedPhysicalFiles /dev/disk8388624 1 8388624 512 "),
                    "QL_PausePhysicalEvent 1",
                    testing::StartsWith("QL_RecoverFileFromSector /media/tester/CARD /r/2.png#"),
                    testing::StartsWith("QL_RecoverDeletedFiles 4660 1 /r/a.txt#")));
    // Each scan's callback ran on this thread, before the call returned, with the request's context.
    ASSERT_EQ(g_reported.size(), 5u);
    // Six calls above pass recordMessage and five messages are expected, each carrying the address
    // of context; QL_DeepScan takes the callback without a context.
    for (const Reported& r : g_reported) {
        EXPECT_EQ(r.context, &context) << r.name;
        EXPECT_EQ(r.thread, std::this_thread::get_id()) << r.name;
    }
}

// One name and the number the core must receive for it. For a refused name both wrappers return
// 100 and the core is not called.
struct DiskCase {
    const char* name;
    int disk; // -1: refused
};

// Digits must follow "disk" directly, and a partition suffix is dropped: disk2s1 gives 2. The
// blank and sign cases matter because the usual library parsers skip a blank and accept a sign.
// The number must fit an int, so 2147483647 passes and 2147483648 is refused instead of wrapping.
TEST_F(CoreCalls, TheDiskNameReachesTheCoreAsItsNumberAndItsDevice) {
    // clang-format off
    const DiskCase cases[] = {
        {"disk3", 3}, {"disk10", 10}, {"disk2s1", 2}, {"disk8388624", 8388624}, {"disk0", 0},
        {"disk2147483647", INT_MAX}, {"disk2147483648", -1}, {"disk99999999999999999999", -1},
        {"sdb", -1}, {"disk", -1}, {"", -1}, {"diskx", -1}, {"Disk3", -1}, {" disk3", -1}, {"disk-3", -1},
        {"disk+3", -1}, {"disk 3", -1},
    };
    // clang-format on
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_processFolder->clearLog();
        // One capture spans both calls, so the match below shows that at least one of them printed
        // the refusal, not that each did.
        testing::internal::CaptureStderr();
        const int scan = ql::core::PhysicalSectorScan(c.name, 512, 8, nullptr, CStringA("L"), 0, nullptr);
        const int recover =
            ql::core::QL_RecoverDeletedPhysicalFiles(c.name, 0, 99, 512, CStringA("/r/x"), 0, 0, 64, 0, 10);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.disk < 0) {
            EXPECT_EQ(scan, 100);
            EXPECT_EQ(recover, 100);
            EXPECT_TRUE(calls().empty()) << "nothing reaches the core";
            EXPECT_THAT(err, HasSubstr("is not the name of a whole disk"));
            continue;
        }
        EXPECT_EQ(scan, 15);
        EXPECT_EQ(recover, 23);
        const std::string n = std::to_string(c.disk);
        // The number loses the partition but the device path keeps the whole name: disk2s1 is
        // logged as "PhysicalSectorScan 2" and as "/dev/disk2s1 0 2".
        EXPECT_THAT(calls(),
                    testing::ElementsAre(testing::StartsWith("PhysicalSectorScan " + n + " 512 8 L#"),
                                         testing::StartsWith("QL_RecoverDeletedPhysicalFiles /dev/" +
                                                             std::string(c.name) + " 0 " + n + " 512 ")));
    }
    EXPECT_EQ(ql::core::PhysicalSectorScan(nullptr, 512, 8, nullptr, CStringA("L"), 0, nullptr), 100);
}

TEST_F(CoreCalls, AShortNameIsNeverReadPastItsEnd) {
    // Heap blocks of exactly the name's size: a read past the NUL is an AddressSanitizer error.
    for (const char* name : {"", "d", "dis", "disk", "sdb", "disk7"}) {
        SCOPED_TRACE(name);
        const size_t size = std::strlen(name) + 1;
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), name, size);
        const std::optional<int> disk = ql::CoreBinding::diskNumberOf(exact.get());
        // Only "disk7" has a digit after the prefix. The others end inside the prefix, end right
        // after it or differ from it, and must give no number.
        EXPECT_EQ(disk.has_value(), std::strcmp(name, "disk7") == 0);
    }
}

TEST_F(CoreCalls, AStringArgumentArrivesIntactAndItsCountIsBackAfterwards) {
    CStringA label("SanDisk Extreme 64 GB");
    CStringA output("/home/alice/Recovered/26Dec24_15_04_09_Recovered/DCIM/100CANON/IMG_0001.JPG");
    // Starting from a single owner makes the later check meaningful: a count of 1 after the calls
    // means every reference they took was given back.
    ASSERT_EQ(label.GetData()->nRefs, 1);
    ql::core::PhysicalSectorScan("disk3", 512, 8, nullptr, label, 0, nullptr);
    char volume[] = "/media/tester/CARD";
    ql::core::QL_RecoverDeep(volume, output, 0, 0, 0, 0, 0);
    ql::core::QL_RecoverNormalQuick(2, 0, output, 1, 3, volume, nullptr, 10);
    ql::core::QL_RecoverDeletedPhysicalFiles("disk3", 0, 0, 512, output, 0, 0, 0, 0, 0);
    EXPECT_EQ(label.GetData()->nRefs, 1);
    EXPECT_EQ(output.GetData()->nRefs, 1);
    EXPECT_STREQ(label.GetString(), "SanDisk Extreme 64 GB");

    const std::vector<std::string> lines = calls();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_THAT(lines[0], HasSubstr(" SanDisk Extreme 64 GB#"));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_THAT(lines[i], HasSubstr(std::string(" ") + output.GetString() + "#")) << lines[i];
    // The core saw a shared block, never one whose count had dropped to zero.
    for (const std::string& line : lines) {
        // The digits after "#" are the reference count the core saw. Neither text contains a "#",
        // so the first one found is the separator. A count of 2 or more means the caller's string
        // and the argument held the block together.
        const size_t hash = line.find('#');
        ASSERT_NE(hash, std::string::npos);
        EXPECT_GE(std::stoi(line.substr(hash + 1)), 2) << line;
    }

    // The module's empty string (negative count) is copied, never shared, and stays untouched.
    CStringA empty;
    // The count is saved and compared rather than written as a fixed number, so the test needs
    // only that the call leaves it unchanged.
    const int emptyCount = empty.GetData()->nRefs;
    ql::core::PhysicalSectorScan("disk3", 512, 8, nullptr, empty, 0, nullptr);
    EXPECT_EQ(empty.GetData()->nRefs, emptyCount);
    EXPECT_THAT(calls().back(), HasSubstr("512 8 #"));
}

} // namespace
