// Output paths of recovered files under hostile folders and names, written by the scripted core as a
// plug-in writes (create or truncate, following whatever the path names): everything lands below the save
// folder, nothing existing is overwritten, a file outside keeps its digest, cut names stay valid UTF-8 with
// their extension, and under root everything made belongs to the invoking user. Then the preview copy.
#include "OutputPaths.h"
#include "HandlerFixture.h"
#include "MainWindowFixture.h"
#include "Sha256.h"
#include "TempDir.h"

#include <QString>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

// Hands found-file rows to the data handler and checks the path it chooses, what the core was
// asked to write, and who owns the result. The shared fixture builds a save folder and, beside it,
// a folder with a sentinel file, whose digest is compared again after each test built on it.
// Normal saves keep the row's folder below the save folder, a deep scan drops it, and previews go
// to .temp inside the save folder. As root the fixture works for user 65534, so ownership is
// checked as well; otherwise that part falls away.
constexpr uid_t kNobody = 65534;

std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// fromUtf8 replaces a broken sequence by the replacement character, so bytes cut inside a
// character do not survive the round trip.
bool validUtf8(const std::string& bytes) {
    const QByteArray raw(bytes.data(), qsizetype(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

struct PathCase {
    const char* label;
    std::string folder;
    std::string name;
    std::string relative; // expected path below the save folder ("" when the file is refused)
};

std::vector<PathCase> pathCases() {
    const std::string e = "\xC3\xA9";                     // é
    const std::string longName = repeat(e, 498) + ".JPG"; // 1,000 bytes
    // A component may have 255 bytes. The extension takes 4 and leaves 251; 125 characters of 2
    // bytes fill 250 of them, and the odd byte stays unused.
    const std::string cutName = repeat(e, 125) + ".JPG";  // 254 bytes: 251 would split a character
    const std::string longA = repeat("\xC3\xA4", 500);    // 1,000 bytes of ä
    const std::string longB = repeat("b", 1000);
    // Dots-only components become underscores of the same length, empty folder parts vanish, and
    // an empty name becomes one underscore. A slash inside a name and a control byte become one
    // underscore each. The last row has 20 folders of 251 bytes with their slash, 5,020 bytes,
    // beyond the 4,096 of PATH_MAX on Linux. The control-byte folder is written as two literals
    // because C is a hex digit and would be read as part of the escape before it.
    return {
        {"PlainFolderAndName", "/DCIM/", "IMG.JPG", "DCIM/IMG.JPG"},
        {"DotDotFoldersStayInside", "/../../etc/", "passwd", "__/__/etc/passwd"},
        {"DotFolderAndEmptyParts", "//./a//", "x.txt", "_/a/x.txt"},
        {"NameWithDotDotSlash", "/DCIM/", "../x", "DCIM/.._x"},
        {"NameWithSlash", "/DCIM/", "a/b", "DCIM/a_b"},
        {"NameDotDot", "/DCIM/", "..", "DCIM/__"},
        {"NameEmpty", "/DCIM/", "", "DCIM/_"},
        {"ControlBytes",
         std::string("/D\x01"
                     "C\x7F/"),
         std::string("I\x1FM\x0A.JPG"), "D_C_/I_M_.JPG"},
        {"LongUtf8NameIsCutBeforeItsExtension", "/DCIM/", longName, "DCIM/" + cutName},
        {"LongFolderComponentsAreCut", "/" + longA + "/" + longB + "/", "f.txt",
         repeat("\xC3\xA4", 127) + "/" + repeat("b", 255) + "/f.txt"},
        {"PathBeyondPathMaxIsRefused", repeat("/" + repeat("c", 250), 20) + "/", "f.txt", ""},
    };
}

class OutputPathFixture : public apptest::HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        fs::create_directories(save);
        fs::create_directories(outside);
        sentinel = outside + "/passwd";
        testsupport::WriteFileBytes(sentinel, std::vector<uint8_t>{'r', 'o', 'o', 't'});
        sentinelDigest = testsupport::Sha256HexOfFile(sentinel);
        // A normal scan is set because the path then includes the row's folder; the deep-scan test
        // overrides this.
        handler->setSavingLocationPath(save);
        handler->setTypeOfScanTo(ql::ScanNormal);
        // As root, work for another user, as a pkexec start does.
        if (::geteuid() == 0 && ::getpwuid(kNobody)) {
            ::setenv("PKEXEC_UID", std::to_string(kNobody).c_str(), 1);
            // True only for a root process on a machine that has user 65534. Otherwise expectOurs
            // just checks that the path exists.
            forUser = true;
        }
    }
    // Runs after a failed assertion too, so tests on this fixture need not check the outside
    // folder themselves. The variable is removed first so that a later test does not inherit the
    // user.
    void TearDown() override {
        ::unsetenv("PKEXEC_UID");
        EXPECT_EQ(testsupport::Sha256HexOfFile(sentinel), sentinelDigest) << "the file outside is untouched";
        // Counts the entries of the folder: the sentinel must be the only one.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1)
            << "nothing was written outside";
        HandlerFixture::TearDown();
    }

    ql::FoundFileRow row(const std::string& folder, const std::string& name) const {
        ql::FoundFileRow r;
        r.folder = folder;
        r.name = name;
        r.size = 9;
        return r;
    }

    // lstat judges the entry itself, so a link would be checked by its own owner. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void expectOurs(const std::string& path) const {
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        if (forUser) {
            EXPECT_EQ(st.st_uid, kNobody) << path << " belongs to the invoking user";
        }
    }

    // Must stay above save and outside: members are initialised in the order of declaration, and
    // both call dir.Join.
    TempDir dir;
    // A naive join of "/../../etc/" + "passwd" onto the save folder would reach the sentinel.
    const std::string save = dir.Join("home/tester/Recovered");
    // Two steps up from home/tester/Recovered is home, so the joined path would end at
    // home/etc/passwd.
    const std::string outside = dir.Join("home/etc");
    std::string sentinel;
    std::string sentinelDigest;
    bool forUser = false;
};

class OutputPath : public OutputPathFixture, public testing::WithParamInterface<PathCase> {};

TEST_P(OutputPath, LandsBelowTheSaveFolder) {
    const PathCase& c = GetParam();
    const ql::RecoveryOutcome outcome = handler->saveTheFileInLocationWithData(row(c.folder, c.name));
    // An empty expected path marks a row that must be refused before the core is called.
    if (c.relative.empty()) {
        EXPECT_FALSE(outcome.saved);
        EXPECT_FALSE(ql::AppState::shared().isFileSaved());
        EXPECT_TRUE(core.calls().empty()) << "the core is not asked to write it";
        return;
    }
    ASSERT_TRUE(outcome.saved) << outcome.path;
    EXPECT_EQ(outcome.path, save + "/" + c.relative);
    // canonical resolves links and dots, so real locations are compared. The slash at the end of
    // the base keeps a sibling such as Recovered2 from passing as a folder below it.
    const std::string real = fs::canonical(outcome.path).string();
    const std::string base = fs::canonical(save).string() + "/";
    EXPECT_EQ(real.compare(0, base.size(), base), 0) << real << " lies below " << base;
    EXPECT_EQ(testsupport::ReadFileBytes(outcome.path).size(), core.recoverContent.size());
    // Climbs from the file to just below the save folder, stopping when the path is no longer than
    // save. For DCIM/IMG.JPG it checks IMG.JPG and then DCIM.
    for (fs::path p = outcome.path; p.string().size() > save.size(); p = p.parent_path()) {
        const std::string component = p.filename().string();
        EXPECT_LE(component.size(), 255u) << component;
        // Only input that was valid UTF-8 to begin with has to stay valid.
        EXPECT_TRUE(validUtf8(component) || !validUtf8(c.name + c.folder)) << "cut on a character boundary";
        expectOurs(p.string());
    }
}

// The labels become test names, so they must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Paths, OutputPath, testing::ValuesIn(pathCases()),
                         [](const auto& info) { return std::string(info.param.label); });

using OutputPathGuard = OutputPathFixture;

TEST_F(OutputPathGuard, ASymlinkPlantedAsAFolderIsRefusedNotFollowed) {
    // A relative link starts from the folder that holds it: two steps up from Recovered, then etc,
    // is the outside folder.
    fs::create_symlink("../../etc", save + "/DCIM");
    ASSERT_TRUE(fs::exists(save + "/DCIM/passwd")) << "the link leads to the sentinel";
    const ql::RecoveryOutcome outcome = handler->saveTheFileInLocationWithData(row("/DCIM/", "passwd"));
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(core.calls().empty());
    EXPECT_TRUE(fs::is_symlink(save + "/DCIM"));
}

TEST_F(OutputPathGuard, ASymlinkPlantedAsTheNameIsNeverWrittenThrough) {
    fs::create_directories(save + "/DCIM");
    fs::create_symlink(sentinel, save + "/DCIM/passwd");
    const ql::RecoveryOutcome outcome = handler->saveTheFileInLocationWithData(row("/DCIM/", "passwd"));
    ASSERT_TRUE(outcome.saved);
    // The link counts as a taken name although it is no regular file, so the file gets the next
    // number and the sentinel is not opened.
    EXPECT_EQ(outcome.path, save + "/DCIM/passwd (2)");
}

TEST_F(OutputPathGuard, AnExistingTargetIsNumberedTwiceAndKeptAsItWas) {
    fs::create_directories(save + "/DCIM");
    testsupport::WriteFileBytes(save + "/DCIM/IMG.JPG", std::vector<uint8_t>{'o', 'l', 'd'});
    testsupport::WriteFileBytes(save + "/DCIM/README", std::vector<uint8_t>{'o', 'l', 'd'});
    // Numbering starts at 2 because the plain name is the first. The second save finds the (2)
    // just written and takes 3. The number goes before the extension, or to the end when there is
    // none.
    EXPECT_EQ(handler->saveTheFileInLocationWithData(row("/DCIM/", "IMG.JPG")).path,
              save + "/DCIM/IMG (2).JPG");
    EXPECT_EQ(handler->saveTheFileInLocationWithData(row("/DCIM/", "IMG.JPG")).path,
              save + "/DCIM/IMG (3).JPG");
    EXPECT_EQ(handler->saveTheFileInLocationWithData(row("/DCIM/", "README")).path,
              save + "/DCIM/README (2)");
    EXPECT_EQ(testsupport::ReadFileBytes(save + "/DCIM/IMG.JPG"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(testsupport::ReadFileBytes(save + "/DCIM/README"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(OutputPathGuard, ACarvedFileGoesIntoTheSaveFolderItself) {
    // Replaces the normal scan of SetUp; a file found by a deep scan has its row's folder left out
    // of the path.
    handler->setTypeOfScanTo(ql::ScanDeep);
    fs::create_directories(save);
    const ql::RecoveryOutcome outcome = handler->saveTheFileInLocationWithData(row("/ignored/", "12.JPEG"));
    EXPECT_EQ(outcome.path, save + "/12.JPEG");
    EXPECT_FALSE(fs::exists(save + "/ignored"));
}

TEST(OutputPathRules, CutsAndNumbersKeepTheExtensionAndFit) {
    const std::string stem = std::string(300, 'x');
    // 300 and 4 bytes are too many: 255 less 4 for the extension leaves 251 of the stem.
    EXPECT_EQ(ql::OutputPaths::cutToFit(stem + ".JPG"), std::string(251, 'x') + ".JPG");
    EXPECT_EQ(ql::OutputPaths::cutToFit("." + stem), "." + std::string(254, 'x'))
        << "a leading dot starts no extension";
    EXPECT_EQ(ql::OutputPaths::numbered("IMG.JPG", 2), "IMG (2).JPG");
    EXPECT_EQ(ql::OutputPaths::numbered("README", 3), "README (3)");
    // The number counts towards the limit: a blank, two brackets and two digits take 5 bytes, so
    // 250 of the 255 remain.
    EXPECT_EQ(ql::OutputPaths::numbered(std::string(255, 'y'), 12).size(), 255u);
    EXPECT_EQ(ql::OutputPaths::folderComponents("/a/../b/./"),
              (std::vector<std::string>{"a", "__", "b", "_"}));
}

class Preview : public OutputPathFixture {};

TEST_F(Preview, DataThenDataAgainThenNil) {
    const ql::FoundFileRow first = row("/DCIM/", "IMG.JPG");
    const ql::FoundFileRow second = row("/DCIM/", "OTHER.JPG");
    const std::optional<std::string> copy = handler->saveTheFileInTempLocationWithData(&first);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, save + "/.temp/IMG.JPG") << "the folder is not used";
    EXPECT_TRUE(fs::exists(*copy));
    struct stat st;
    ASSERT_EQ(::lstat((save + "/.temp").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    expectOurs(save + "/.temp");
    expectOurs(*copy);
    const size_t calls = core.calls().size();

    // Another row still gets the first copy back, because an existing copy is returned without
    // looking at the row. A caller must pass nullptr before asking for a different file.
    EXPECT_EQ(handler->saveTheFileInTempLocationWithData(&second), copy) << "the copy that exists";
    EXPECT_EQ(core.calls().size(), calls) << "no second recovery";

    // nullptr deletes the copy and forgets it, which is why the next call recovers OTHER.JPG.
    EXPECT_FALSE(handler->saveTheFileInTempLocationWithData(nullptr).has_value());
    EXPECT_FALSE(fs::exists(*copy));
    EXPECT_EQ(handler->saveTheFileInTempLocationWithData(&second), save + "/.temp/OTHER.JPG");
}

TEST_F(Preview, ATempFolderThatIsALinkGetsNoPreview) {
    fs::create_directories(save);
    fs::create_symlink(outside, save + "/.temp");
    const ql::FoundFileRow r = row("/", "passwd");
    EXPECT_FALSE(handler->saveTheFileInTempLocationWithData(&r).has_value());
    EXPECT_TRUE(core.calls().empty());
}

TEST_F(Preview, AnotherUsersTempFolderGetsNoPreview) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
    ::unsetenv("PKEXEC_UID"); // the invoking user is root itself: nobody's folder is someone else's
    fs::create_directories(save + "/.temp");
    ASSERT_EQ(::chown((save + "/.temp").c_str(), kNobody, kNobody), 0);
    const ql::FoundFileRow r = row("/", "IMG.JPG");
    EXPECT_FALSE(handler->saveTheFileInTempLocationWithData(&r).has_value());
    EXPECT_TRUE(core.calls().empty());
    EXPECT_TRUE(fs::is_empty(save + "/.temp"));
    EXPECT_FALSE(ql::OutputPaths::emptyPreviewFolder(save)) << "nor is it emptied";
}

TEST_F(Preview, ClearingEmptiesTheTempFolderOnly) {
    const ql::FoundFileRow r = row("/", "IMG.JPG");
    ASSERT_TRUE(handler->saveTheFileInTempLocationWithData(&r).has_value());
    fs::create_directories(save + "/.temp/left");
    testsupport::WriteFileBytes(save + "/.temp/left/over.bin", std::vector<uint8_t>{1});
    // Clearing has to remove this link itself and leave the folder it leads to alone; the checks
    // in TearDown would show a lost sentinel.
    fs::create_symlink(outside, save + "/.temp/link");
    testsupport::WriteFileBytes(save + "/kept.JPG", std::vector<uint8_t>{2});
    handler->clearPreviews();
    EXPECT_TRUE(fs::is_empty(save + "/.temp"));
    EXPECT_TRUE(fs::exists(save + "/kept.JPG"));
}

using QuitWithPreviews = apptest::MainWindowFixture;

TEST_F(QuitWithPreviews, QuittingEmptiesThePreviewFolder) {
    TempDir dir;
    ql::QLDataHandler* handler = ql::AppState::shared().dataHandlrObj();
    ASSERT_NE(handler, nullptr);
    handler->setSavingLocationPath(dir.Path());
    // Gets mode 0700 next, the mode the preview test expects of a folder the handler makes.
    fs::create_directories(dir.Join(".temp"));
    ::chmod(dir.Join(".temp").c_str(), 0700);
    testsupport::WriteFileBytes(dir.Join(".temp/IMG.JPG"), std::vector<uint8_t>{1, 2});
    window->quitApplication();
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(fs::is_empty(dir.Join(".temp")));
    // The handler belongs to the shared AppState and outlives this test, so the temporary path is
    // taken back.
    handler->setSavingLocationPath({});
}

} // namespace
