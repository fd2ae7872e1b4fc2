// The services of the core that nothing in the system calls, through the built Lintavel: the fixed results
// of the request entry points, partition, image, registry and test services, which start no thread, load
// no library and create no file; the partition scan's wait; the thread entries; the time text of each
// thread; and the test files read and written at a caller's path with care.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "CoreGlobals.h"
#include "TempDir.h"
#include "ThreadData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using coretest::AppFolder;
using coretest::AppRecorder;
using coretest::CallLog;
using coretest::Lintavel;

// The files mapped into this process (its libraries among them).
std::set<std::string> MappedFiles() {
    // A set, so a library mapped in several segments counts once and two snapshots differ by file,
    // not by segment.
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field of a maps line and starts at its first slash. Entries without
        // one, such as the heap or stack, name no file and are skipped.
        const size_t slash = line.find('/');
        if (slash != std::string::npos) files.insert(line.substr(slash));
    }
    return files;
}

// Linux keeps one entry in /proc/self/task for each live thread, so this counts the threads
// running now; one that has already ended no longer shows.
size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Runs with the working folder in a fresh folder, so a relative name opened or created shows there.
class InFreshWorkingFolder {
public:
    // Both members are ready before the body runs: dir_ makes the folder, before_ notes the old
    // working folder, and then the process moves. The working folder belongs to the whole process,
    // so it changes for other threads too.
    InFreshWorkingFolder() : before_(fs::current_path()) { fs::current_path(dir_.Path()); }
    // Moves back before the members are destroyed, so the fresh folder is no longer the working
    // folder when dir_ goes.
    ~InFreshWorkingFolder() { fs::current_path(before_); }
    // Shows files created under a relative name; one written at an absolute path elsewhere leaves
    // this true.
    bool Empty() const { return fs::is_empty(dir_.Path()); }

private:
    testsupport::TempDir dir_{"quenlo-cwd-"};
    fs::path before_;
};

// ADD_FAILURE records a missing export but does not end the test, and the null pointer is still
// returned. A test that must stop before calling it needs its own ASSERT_TRUE on the result.
template <class Fn> Fn Bound(const Lintavel& core, const char* name) {
    Fn fn = core.Bind<Fn>(name);
    if (!fn) ADD_FAILURE() << "Lintavel does not export " << name;
    return fn;
}

// Members are built in declaration order and destroyed in reverse, so the folder, the log and the
// recorder exist before core is made and outlast it. Each test gets a new set.
class UnboundServices : public ::testing::Test {
protected:
    AppFolder app;
    CallLog log;
    AppRecorder recorder;
    Lintavel core;
};

// Each service answers its fixed result; none of them calls back, starts a thread, maps a library or
// creates a file (the Windows-named ones open nothing: their names would be files of the working folder).
TEST_F(UnboundServices, EachAnswersItsFixedResultAndTouchesNothing) {
    // With a plug-in in place a load would have something to find, so the empty log at the end
    // says more than that no plug-in was there.
    app.PlaceFake("FakePlugin", "Fat32");
    std::string volume = "/media/tester/CARD", text = "C:\\image.img", none;
    char buffer[300];
    // The fill makes a write by testC or testW visible: both buffers are compared with '#' over
    // their full length at the end.
    std::memset(buffer, '#', sizeof buffer);
    wchar_t wide[300];
    std::fill(std::begin(wide), std::end(wide), L'#');
    const auto zero = MakeULarge(0), end = MakeULarge(2048);
    // Each row holds its call in a lambda, so binding and calling wait for the loop below, after
    // the snapshots. The QL_SecureDelete rows try both edges of the second argument: with 1 first,
    // the values 0, 256 and -1 give 1, while 3 and 255 give 0; with 0 first, even 0 gives 0.
    const struct {
        const char* name;
        std::function<int()> call;
        int expected;
    } rows[] = {
        {"QL_ScanSector",
         [&] {
             return Bound<coreapi::QL_ScanSectorFn>(core, "QL_ScanSector")(volume.data(),
                                                                           AppRecorder::Callback());
         },
         0},
        {"QL_QuickScan",
         [&] {
             return Bound<coreapi::QL_QuickScanFn>(core, "QL_QuickScan")(volume.data(),
                                                                         AppRecorder::Callback());
         },
         0},
        {"QL_PhysicalDriveRecovery",
         [&] {
             return Bound<coreapi::QL_PhysicalDriveRecoveryFn>(core, "QL_PhysicalDriveRecovery")(0, 1, 2, 3,
                                                                                                 "text", 4);
         },
         0},
        {"QL_ScanPartition",
         [&] { return Bound<coreapi::QL_ScanPartitionFn>(core, "QL_ScanPartition")(0, 1, zero, end); }, 0},
        {"QL_EnumeratePartitions",
         [&] {
             return Bound<coreapi::QL_EnumeratePartitionsFn>(core, "QL_EnumeratePartitions")(0, 1,
                                                                                             text.data());
         },
         0},
        {"QL_SecureDelete(1, 0)",
         [&] { return Bound<coreapi::QL_SecureDeleteFn>(core, "QL_SecureDelete")(1, 0); }, 1},
        {"QL_SecureDelete(1, 256)",
         [&] { return Bound<coreapi::QL_SecureDeleteFn>(core, "QL_SecureDelete")(1, 256); }, 1},
        {"QL_SecureDelete(1, -1)",
         [&] { return Bound<coreapi::QL_SecureDeleteFn>(core, "QL_SecureDelete")(1, -1); }, 1},
        {"QL_SecureDelete(0, 3)",
         [&] { return Bound<coreapi::QL_SecureDeleteFn>(core, "QL_SecureDelete")(0, 3); }, 0},
        {"QL_SecureDelete(0, 0)",
         [&] { return Bound<coreapi::QL_SecureDeleteFn>(core, "QL_SecureDelete")(0, 0); }, 0},
        {"QL_SecureDelete(1, 3)",
         [&] { return Bound<coreapi::QL_SecureDeleteFn>(core, "QL_SecureDelete")(1, 3); }, 0},
        {"QL_SecureDelete(1, 255)",
         [&] { return Bound<coreapi::QL_SecureDeleteFn>(core, "QL_SecureDelete")(1, 255); }, 0},
        {"GetPartitions(0)", [&] { return Bound<coreapi::GetPartitionsFn>(core, "GetPartitions")(0); }, 0},
        {"QL_FreeNTFSMemory",
         [&] { return Bound<coreapi::QL_FreeNTFSMemoryFn>(core, "QL_FreeNTFSMemory")(); }, 0},
        {"QL_WriteToRegistry",
         [&] { return Bound<coreapi::QL_WriteToRegistryFn>(core, "QL_WriteToRegistry")(); }, 1},
        {"QL_WriteNoPasses(7, 1)",
         [&] { return Bound<coreapi::QL_WriteNoPassesFn>(core, "QL_WriteNoPasses")(7, 1); }, 1},
        {"QL_WriteNoPasses(7, 0)",
         [&] { return Bound<coreapi::QL_WriteNoPassesFn>(core, "QL_WriteNoPasses")(7, 0); }, 1},
        {"QL_ReadFromRegistry",
         [&] {
             // The 0 comes from the lambda, not from the service, so this row checks that the call
             // returns and, with the checks after the loop, that it leaves no trace.
             Bound<coreapi::QL_ReadFromRegistryFn>(core, "QL_ReadFromRegistry")();
             return 0;
         },
         0},
        {"QL_ReadNoPasses",
         [&] {
             Bound<coreapi::QL_ReadNoPassesFn>(core, "QL_ReadNoPasses")();
             return 0;
         },
         0},
        {"ScanDiskForPartitions",
         [&] { return Bound<coreapi::ScanDiskForPartitionsFn>(core, "ScanDiskForPartitions")(0, 1); }, 1},
        {"QL_Recoverability",
         [&] { return Bound<coreapi::QL_RecoverabilityFn>(core, "QL_Recoverability")(0, 1); }, 0},
        {"CreateImage",
         [&] {
             return Bound<coreapi::CreateImageFn>(core, "CreateImage")(volume.data(), CStringA(text.c_str()));
         },
         1},
        {"QL_CreateImage",
         [&] { return Bound<coreapi::QL_CreateImageFn>(core, "QL_CreateImage")(volume.data(), text.data()); },
         0},
        {"testC", [&] { return Bound<coreapi::testCFn>(core, "testC")(buffer); }, 1},
        {"testW", [&] { return Bound<coreapi::testWFn>(core, "testW")(wide); }, 1},
    };
    // The folder is entered and both snapshots are taken after the fixture and the rows are built,
    // so a difference afterwards comes from the calls.
    const InFreshWorkingFolder work;
    const std::set<std::string> mapped = MappedFiles();
    const size_t threads = ThreadCount();
    // EXPECT_EQ goes on after a mismatch, so one wrong row does not hide the others; the name
    // tells which it was.
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, row.call()) << row.name;
    EXPECT_EQ(threads, ThreadCount()) << "no thread started";
    EXPECT_EQ(mapped, MappedFiles()) << "no library loaded";
    EXPECT_TRUE(work.Empty()) << "no file created";
    EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
    EXPECT_EQ(std::vector<std::string>{}, log.Names()) << "no plug-in loaded";
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char c) { return c == '#'; }));
    EXPECT_TRUE(std::all_of(std::begin(wide), std::end(wide), [](wchar_t c) { return c == L'#'; }));
}

TEST_F(UnboundServices, TheScanForDeletedFilesPrintsItsTwoLinesAndStartsNothing) {
    auto scan = Bound<coreapi::QL_ScanForDeletedFilesFn>(core, "QL_ScanForDeletedFiles");
    std::string first = "first", volume = "/media/tester/CARD", last = "last";
    const size_t threads = ThreadCount();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, scan(3, first.data(), volume.data(), last.data()));
    // Null texts are accepted: the call gives the same result and prints the same two lines.
    EXPECT_EQ(0, scan(0, nullptr, nullptr, nullptr));
    // The whole captured output is compared, two lines for each of the two calls, so an extra line
    // would fail as well.
    EXPECT_EQ("Before start Thread\nBehind start Thread\nBefore start Thread\nBehind start Thread\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(threads, ThreadCount());
}

TEST_F(UnboundServices, GetPartitionsFindsNoDriveAndLeavesTheTableEmpty) {
    EXPECT_EQ(0, theApp.GetDriveGeometry());
    EXPECT_EQ(0, theApp.CallGetPartitions(0));
    // The table is read after both calls, so an entry filled by either of them would show here
    // with its index.
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_TRUE(theApp.Partition(i).m_strName.IsEmpty()) << i;
        EXPECT_EQ(0u, theApp.Partition(i).m_dwSectorCount) << i;
    }
}

TEST_F(UnboundServices, ThePartitionScanWaitsItsHundredSecondsAndFindsNothing) {
    app.PlaceFake("FakePlugin", "Fat32");
    // The wait is judged by what this log records, not by a clock.
    const CallLog sleeps("QUENLO_SLEEP_LOG");
    auto scanDisk = Bound<coreapi::ScanDiskFn>(core, "ScanDisk");
    const InFreshWorkingFolder work;
    EXPECT_EQ(1, scanDisk(0, MakeULarge(0), MakeULarge(2048)));
    // Comparing the whole list fails on a second sleep as well as on another length.
    EXPECT_EQ(std::vector<std::string>{"sleep 100"}, sleeps.Lines());
    EXPECT_EQ(std::vector<std::string>{}, log.Names()) << "no plug-in loaded";
    EXPECT_TRUE(work.Empty()) << "no settings file created";
}

// The entry takes ownership of the record it is given, so each round makes a new one and must not
// touch it after the call. A null record is accepted and gives the same result.
TEST_F(UnboundServices, ThreadEntriesDeleteTheirRecord) {
    const struct {
        const char* name;
        int result;
    } rows[] = {{"ThreadProc", 102},
                {"ThreadProcCreateImage", 0},
                {"ThreadProcPhysicalSectorScan", 0},
                {"ThreadProcScanDisk", 0},
                {"ThreadProcScanDiskForPartitions", 0}};
    for (const auto& row : rows) {
        auto entry = Bound<coreapi::ThreadProcFn>(core, row.name);
        ASSERT_TRUE(entry);
        auto* record = new _ThreadData;
        // The text gives the record something of its own to free: releasing the memory without
        // running the destructor would leak it.
        record->m_strFirstText = "a text the record releases";
        EXPECT_EQ(row.result, entry(record)) << row.name; // deletes it: the leak check tells
        EXPECT_EQ(row.result, entry(nullptr)) << row.name;
    }
    EXPECT_TRUE(recorder.Messages().empty());
}

// Each thread's text stays as it was until that thread calls again, whatever another thread formats.
TEST_F(UnboundServices, TheTimeTextOfEachThreadLastsUntilItsNextCall) {
    auto toText = Bound<coreapi::QL_CTimeToStrFn>(core, "QL_CTimeToStr");
    ASSERT_TRUE(toText);
    CGoodTime first(2001, 2, 3, 4, 5, 6, -1), second(1999, 12, 31, 23, 59, 58, -1);
    // The latches fix the order: one formats, then two formats, then one looks at its text again.
    // Without them two could finish first, and the test would prove nothing about overwriting.
    std::latch firstMade(1), secondMade(1);
    std::string firstSeen, firstAfterItsNextCall;
    const char* firstText = nullptr;
    std::thread one([&] {
        firstText = toText("%Y-%m-%d %H:%M:%S", &first);
        firstMade.count_down();
        secondMade.wait();
        // Copied while the thread still lives and before its next call, since the pointer leads
        // into storage that call reuses.
        firstSeen = firstText;
        // The result is dropped on purpose: the old pointer now reads "1999", which shows that
        // both calls of this thread wrote to the same place.
        toText("%Y", &second);
        firstAfterItsNextCall = firstText;
    });
    std::thread two([&] {
        firstMade.wait();
        // EXPECT_STREQ carries on after a mismatch, so the count-down is still reached; an ASSERT
        // here would return early and leave the first thread waiting forever.
        const char* text = toText("%d.%m.%Y", &second);
        EXPECT_STREQ("31.12.1999", text);
        secondMade.count_down();
    });
    one.join();
    two.join();
    EXPECT_EQ("2001-02-03 04:05:06", firstSeen);
    EXPECT_EQ("1999", firstAfterItsNextCall) << "one buffer per thread, valid until its next call";
    // A null format or a null time gives an empty text, not a null pointer; EXPECT_STREQ tells the
    // two apart.
    EXPECT_STREQ("", toText(nullptr, &first));
    EXPECT_STREQ("", toText("%Y", nullptr));
}

TEST_F(UnboundServices, TheTestFilesAreReadAndWrittenWithCare) {
    auto readLine = Bound<coreapi::readCfileStreamFn>(core, "readCfileStream");
    // Whatever its name says, this one writes: it takes just a path and puts a fixed text of its
    // own there.
    auto writeText = Bound<coreapi::readWfileStreamFn>(core, "readWfileStream");
    ASSERT_TRUE(readLine && writeText);
    testsupport::TempDir dir;

    // A line of 1000 characters fills no more than 256 bytes of the buffer.
    const std::string longLine = dir.Join("long.txt");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(longLine) << std::string(1000, 'x') << "\nsecond\n";
    std::vector<char> buffer(1000, '#');
    EXPECT_EQ(1, readLine(longLine.c_str(), buffer.data()));
    // 255 characters and the terminator make up the 256 bytes; from index 256 on the fill must
    // still stand.
    EXPECT_EQ(std::string(255, 'x'), std::string(buffer.data()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 256, buffer.end(), [](char c) { return c == '#'; }));
    const std::string shortLine = dir.Join("short.txt");
    std::ofstream(shortLine) << "one line\nanother\n";
    // Reading stops after the first line and keeps its newline.
    EXPECT_EQ(1, readLine(shortLine.c_str(), buffer.data()));
    EXPECT_STREQ("one line\n", buffer.data());
    // Filled anew because the reads above wrote here. The missing file, the empty file, the null
    // path and the null buffer then share the one check below, and each still answers 1.
    std::fill(buffer.begin(), buffer.end(), '#');
    EXPECT_EQ(1, readLine(dir.Join("missing.txt").c_str(), buffer.data()));
    const std::string empty = dir.Join("empty.txt");
    std::ofstream(empty).close();
    EXPECT_EQ(1, readLine(empty.c_str(), buffer.data()));
    EXPECT_EQ(1, readLine(nullptr, buffer.data()));
    EXPECT_EQ(1, readLine(shortLine.c_str(), nullptr));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == '#'; }))
        << "untouched when nothing is read";

    // The text goes into a new file, never through a link, never into a FIFO.
    const std::string made = dir.Join("made.txt");
    EXPECT_EQ(1, writeText(made.c_str()));
    EXPECT_EQ("fopen example", [&] {
        std::ifstream in(made);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    // The answer is 1 for the link too, so the result does not tell whether anything was written;
    // the target's content does.
    const std::string target = dir.Join("target.txt"), link = dir.Join("link.txt");
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, link);
    EXPECT_EQ(1, writeText(link.c_str()));
    std::ifstream in(target);
    EXPECT_EQ("keep me", std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string fifo = dir.Join("fifo");
    // Opening a FIFO for writing normally blocks until a reader comes, and none ever does here, so
    // a plain open would hang the test.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(1, writeText(fifo.c_str())) << "answers without waiting for a reader";
    EXPECT_EQ(1, writeText(nullptr));
}

} // namespace
