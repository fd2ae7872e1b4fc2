// The secure delete: its plan of writes over a file of any size (pure, no big file), and, through the
// built Lintavel, a file overwritten in place and gone from its folder, links never followed, renamings
// that stay in the folder and replace nothing, a failed write that leaves the file, and folders.
#include "SecureDelete.h"
#include "CoreFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using securedelete::Step;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Each pattern, in turn, writes every byte once in pieces of at most 64 KiB and is then synced; sizes past
// 4 GiB are covered whole.
TEST(SecureDeletePlan, EachPatternCoversEveryByteOnceAndIsSynced) {
    constexpr uint64_t k = securedelete::kPieceBytes;
    for (const uint64_t size : {uint64_t(0), uint64_t(1), k - 1, k, k + 1, 3 * k + 1, uint64_t(5) << 30}) {
        SCOPED_TRACE(size);
        int pattern = 0;
        uint64_t covered = 0;
        std::vector<uint64_t> coveredPerPattern;
        bool ordered = true;
        securedelete::ForEachStep(size, [&](const Step& step) {
            if (step.kind == Step::kSync) {
                ordered = ordered && step.pattern == pattern;
                coveredPerPattern.push_back(covered);
                covered = 0;
                ++pattern;
                return true;
            }
            ordered = ordered && step.pattern == pattern && step.offset == covered && step.length >= 1 &&
                      step.length <= k;
            covered += step.length;
            return true;
        });
        EXPECT_TRUE(ordered);
        EXPECT_EQ(std::vector<uint64_t>(securedelete::kPatterns, size), coveredPerPattern);
    }
}

TEST(SecureDeletePlan, AStepAnsweredFalseEndsThePlan) {
    int steps = 0;
    EXPECT_FALSE(
        securedelete::ForEachStep(3 * securedelete::kPieceBytes, [&](const Step&) { return ++steps < 2; }));
    EXPECT_EQ(2, steps);
}

TEST(SecureDeletePlan, RenamingsKeepTheDotsAndAlternateTheCase) {
    EXPECT_EQ("A.aAa", securedelete::RenamedName("b.txt", 0));
    EXPECT_EQ("J.jJj", securedelete::RenamedName("b.txt", 9));
    EXPECT_EQ("CcC..cC", securedelete::RenamedName("abc..de", 2));
    EXPECT_EQ("...", securedelete::RenamedName("...", 4));
}

class SecureDelete : public ::testing::Test {
protected:
    void SetUp() override {
        deleteFile = core.Bind<coreapi::QL_SecureDeleteFileFn>("QL_SecureDeleteFile");
        deleteFolder = core.Bind<coreapi::QL_SecureDeleteFolderFn>("QL_SecureDeleteFolder");
        ASSERT_TRUE(deleteFile && deleteFolder);
    }

    std::string Write(const std::string& relative, const std::string& text) const {
        const std::string path = dir.Join(relative);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    coretest::Lintavel core;
    coreapi::QL_SecureDeleteFileFn deleteFile = nullptr;
    coreapi::QL_SecureDeleteFolderFn deleteFolder = nullptr;
    testsupport::TempDir dir{"quenlo-delete-"};
};

// The file is gone from its folder, which stays; a second link the test keeps shows the same inode
// overwritten: none of its 4 KiB blocks is one of the original's.
TEST_F(SecureDelete, AFileOfSeveralPiecesIsOverwrittenInPlaceAndGoneFromItsFolder) {
    std::string original(3 * securedelete::kPieceBytes + 1, '\0');
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = char(i * 7 % 251);
    const std::string file = Write("a/b.txt", original);
    const std::string kept = dir.Join("kept-link");
    fs::create_hard_link(file, kept);

    EXPECT_EQ(0, deleteFile(file.c_str()));
    EXPECT_TRUE(fs::is_directory(dir.Join("a")));
    EXPECT_TRUE(fs::is_empty(dir.Join("a"))) << "gone under every name it had there";
    const std::string after = Contents(kept);
    ASSERT_EQ(original.size(), after.size());
    std::set<std::string> originalBlocks;
    for (size_t at = 0; at + 4096 <= original.size(); at += 4096)
        originalBlocks.insert(original.substr(at, 4096));
    for (size_t at = 0; at + 4096 <= after.size(); at += 4096)
        EXPECT_FALSE(originalBlocks.count(after.substr(at, 4096))) << "block at " << at;
    EXPECT_EQ((std::set<std::string>{"a", "kept-link"}), Entries(dir.Path())) << "nothing moved out of a/";
}

TEST_F(SecureDelete, RenamingsNeverReplaceAnotherEntry) {
    const std::string file = Write("b.txt", "secret");
    Write("A.aAa", "first neighbour");
    Write("J.jJj", "last neighbour");
    EXPECT_EQ(0, deleteFile(file.c_str()));
    EXPECT_EQ((std::set<std::string>{"A.aAa", "J.jJj"}), Entries(dir.Path()));
    EXPECT_EQ("first neighbour", Contents(dir.Join("A.aAa")));
    EXPECT_EQ("last neighbour", Contents(dir.Join("J.jJj")));
}

// What is no regular file answers -1 and stays as it was; a link's target is never written.
TEST_F(SecureDelete, WhatIsNoRegularFileIsLeftAlone) {
    const std::string target = Write("target.txt", "the target");
    const std::string link = dir.Join("link.txt");
    fs::create_symlink(target, link);
    EXPECT_EQ(-1, deleteFile(link.c_str()));
    EXPECT_EQ("the target", Contents(target));
    EXPECT_TRUE(fs::is_symlink(link));

    const std::string fifo = dir.Join("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(-1, deleteFile(fifo.c_str())) << "answers without waiting for a reader";
    fs::create_directory(dir.Join("folder"));
    EXPECT_EQ(-1, deleteFile(dir.Join("folder").c_str()));
    EXPECT_EQ(-1, deleteFile(dir.Join("missing").c_str()));
    EXPECT_EQ(-1, deleteFile(nullptr));
    EXPECT_EQ((std::set<std::string>{"target.txt", "link.txt", "fifo", "folder"}), Entries(dir.Path()));
}

// A write that fails leaves the file under its name: removing it would report as deleted what is still on
// the disk.
TEST_F(SecureDelete, AFailedWriteLeavesTheFileWhereItIs) {
    const std::string file = Write("b.txt", std::string(3 * securedelete::kPieceBytes, 'x'));
    coretest::ScopedEnv fault("QUENLO_FAULT_WRITE", "28@2");
    EXPECT_EQ(-1, deleteFile(file.c_str()));
    EXPECT_EQ((std::set<std::string>{"b.txt"}), Entries(dir.Path()));
}

TEST_F(SecureDelete, AnEmptyFolderIsRemovedAndAFullOneKeepsItsName) {
    fs::create_directories(dir.Join("empty"));
    fs::create_directories(dir.Join("trailing"));
    Write("full/photo.jpg", "a photo");
    EXPECT_EQ(1, deleteFolder(dir.Join("empty").c_str()));
    EXPECT_EQ(1, deleteFolder((dir.Join("trailing") + "/").c_str()));
    EXPECT_EQ(1, deleteFolder(dir.Join("full").c_str()));
    EXPECT_EQ(1, deleteFolder(nullptr));
    EXPECT_EQ((std::set<std::string>{"full"}), Entries(dir.Path()));
    EXPECT_EQ("a photo", Contents(dir.Join("full/photo.jpg")));
}

} // namespace
