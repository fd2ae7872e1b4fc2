// The found-file tree: how createTree places rows, the tri-state ticks with their counts and totals, and
// the tree model (the model tester, a click on a mixed node).
#include "ResultTree.h"
#include "QtPrinters.h"
#include "ResultTreeModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ql::ResultTree;
using ql::ResultTreeNode;

// Tests the found-file tree in three layers: its shape, printed as text lines; the tick states,
// with the separate record of ticked rows; and the Qt model on top of both. A file node's index
// counts rows from 1, while the tick order holds row positions from 0, so index 1 stands for
// position 0. A node's state is 1 for ticked, 0 for unticked and -1 for mixed. Changing a state
// needs the tree, the rows and the ticks of the same scan, since totals come from the row sizes.
const std::string kRoot = "/media/tester/CARD";

// Each row gets the same size, so a total divided by it gives the number of ticked files. A
// relative path with a leading slash yields a double slash after the root, which the
// empty-component case relies on.
std::vector<ql::FoundFileRow> rowsOf(const std::vector<std::string>& relative, uint32_t size = 10,
                                     const std::string& root = kRoot) {
    std::vector<ql::FoundFileRow> rows;
    for (const std::string& path : relative) {
        ql::FoundFileRow row;
        row.displayPath = root + "/" + path;
        row.size = size;
        rows.push_back(row);
    }
    return rows;
}

// The tree as lines: two blanks per level, "name/" for a folder, "name #index" for a file.
void print(const ResultTreeNode& node, int depth, std::vector<std::string>& lines) {
    // The number follows the order of the input rows, not the place in the tree, so a file may
    // print #4 right after #1.
    lines.push_back(std::string(size_t(depth) * 2, ' ') + node.name +
                    (node.isFolder() ? "/" : " #" + std::to_string(node.index)));
    for (const auto& child : node.children)
        print(*child, depth + 1, lines);
}

std::vector<std::string> printed(const ResultTree& tree) {
    std::vector<std::string> lines;
    print(*tree.root(), 0, lines);
    return lines;
}

// The first expected line is the root itself; the others follow depth first, with children in the
// order they were added.
struct TreeCase {
    const char* label;
    std::string root;
    std::vector<std::string> paths;
    std::vector<std::string> expected;
};

class CreateTree : public testing::TestWithParam<TreeCase> {};

TEST_P(CreateTree, PlacesEachRow) {
    const TreeCase& c = GetParam();
    // The same root goes to both calls, because the rows' display paths have to begin with the
    // root the tree is built on.
    const std::unique_ptr<ResultTree> tree = ResultTree::createTree(c.root, rowsOf(c.paths, 10, c.root));
    EXPECT_EQ(printed(*tree), c.expected);
    // Duplicates count separately: two rows with the same path make two files.
    EXPECT_EQ(tree->files(), c.paths.size());
}

// In the case-sensitive example b/w is the fourth row, yet it joins the b folder made by the first
// row and so prints before a, while B becomes a folder of its own. A file and a folder may share a
// name, as DCIM does, and then stand side by side.
INSTANTIATE_TEST_SUITE_P(
    ResultTree, CreateTree,
    testing::Values(
        TreeCase{"TwoFilesOfOneFolderShareItsNode",
                 kRoot,
                 {"DCIM/A.JPG", "DCIM/B.JPG"},
                 {kRoot + "/", "  DCIM/", "    A.JPG #1", "    B.JPG #2"}},
        TreeCase{"AFolderComponentNeverDescendsIntoAFileOfTheSameName",
                 kRoot,
                 {"DCIM", "DCIM/A.JPG"},
                 {kRoot + "/", "  DCIM #1", "  DCIM/", "    A.JPG #2"}},
        TreeCase{"DuplicatePathsGiveTwoFileNodes",
                 kRoot,
                 {"DCIM/A.JPG", "DCIM/A.JPG"},
                 {kRoot + "/", "  DCIM/", "    A.JPG #1", "    A.JPG #2"}},
        TreeCase{"FoldersMatchCaseSensitivelyInTheOrderAdded",
                 kRoot,
                 {"b/x", "a/y", "B/z", "b/w"},
                 {kRoot + "/", "  b/", "    x #1", "    w #4", "  a/", "    y #2", "  B/", "    z #3"}},
        TreeCase{"FilesAtTheTopAndThreeLevelsDeep",
                 kRoot,
                 {"NOTES.TXT", "A/B/C/D.JPG"},
                 {kRoot + "/", "  NOTES.TXT #1", "  A/", "    B/", "      C/", "        D.JPG #2"}},
        TreeCase{
            "EmptyComponentsNameNoFolder", kRoot, {"/DCIM//A.JPG"}, {kRoot + "/", "  DCIM/", "    A.JPG #1"}},
        TreeCase{"TheDisksModelIsTheRootOfAWholeDiskScan",
                 "USB Card Reader",
                 {"1.JPEG", "2.PNG"},
                 {"USB Card Reader/", "  1.JPEG #1", "  2.PNG #2"}},
        TreeCase{"NoFilesLeaveTheRootAlone", kRoot, {}, {kRoot + "/"}}),
    [](const auto& info) { return std::string(info.param.label); });

// root -> DCIM -> {f1, SUB -> {f2}}
class TriState : public testing::Test {
protected:
    // The ticks have to be sized to the rows before any state is set. The node pointers kept here
    // are not owned; they stay valid only while this tree lives and keeps its nodes. Children
    // follow row order, so f1 comes before SUB.
    void SetUp() override {
        rows = rowsOf({"DCIM/f1.JPG", "DCIM/SUB/f2.JPG"});
        tree = ResultTree::createTree(kRoot, rows);
        ticks.reset(rows.size());
        root = tree->root();
        dcim = root->children[0].get();
        f1 = dcim->children[0].get();
        sub = dcim->children[1].get();
        f2 = sub->children[0].get();
    }
    void set(ResultTreeNode* node, bool on) { tree->setState(node, on, rows, ticks); }
    // Lists the states from the top down: root, DCIM, f1, SUB, f2.
    std::vector<int> states() const { return {root->state, dcim->state, f1->state, sub->state, f2->state}; }

    std::vector<ql::FoundFileRow> rows;
    std::unique_ptr<ResultTree> tree;
    ql::FoundFileTicks ticks;
    ResultTreeNode *root, *dcim, *f1, *sub, *f2;
};

// Ticking f1 leaves DCIM with children 1 and 0, so it turns mixed, and the root turns mixed
// through DCIM. Ticking f2 completes SUB, then DCIM, then the root. Unticking the root empties the
// record, so the next tick starts a new order and reaches 20, two files of 10.
TEST_F(TriState, TicksAFileThenItsSiblingThenUnticksTheRootThenTicksIt) {
    set(f1, true);
    EXPECT_EQ(states(), (std::vector<int>{-1, -1, 1, 0, 0}));
    EXPECT_FALSE(ticks.allTicked());
    EXPECT_EQ(ticks.total(), 10u);

    set(f2, true);
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_TRUE(ticks.allTicked()) << "select-all follows";
    EXPECT_EQ(ticks.order(), (std::vector<size_t>{0, 1}));

    set(root, false);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(ticks.count(), 0u);
    EXPECT_EQ(ticks.total(), 0u);

    set(root, true);
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_TRUE(ticks.allTicked());
    EXPECT_EQ(ticks.total(), 20u);
    EXPECT_EQ(ticks.order(), (std::vector<size_t>{0, 1})) << "a folder's files in display order";
}

// Unticking f2 alone brings SUB, DCIM and the root back to 0, not to mixed, since nothing below
// them is ticked any more. After the whole of DCIM is ticked, the same step leaves f1, so DCIM is
// mixed and so is the root, although DCIM is its only child.
TEST_F(TriState, AFolderTickReachesEveryFileBelowItAndAMixedChildMakesItsParentMixed) {
    set(sub, true);
    EXPECT_EQ(states(), (std::vector<int>{-1, -1, 0, 1, 1}));
    EXPECT_EQ(ticks.order(), (std::vector<size_t>{1}));
    set(f2, false);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0, 0}));
    set(dcim, true);
    set(f2, false);
    EXPECT_EQ(states(), (std::vector<int>{-1, -1, 1, 0, 0}));
    EXPECT_EQ(ticks.order(), (std::vector<size_t>{0}));
}

// Twice 4294967295 is 8589934590; a 32-bit sum would wrap to 4294967294.
TEST(ResultTreeTicks, TwoFilesOfFourGibibytesLessOneByteAddUpIn64Bits) {
    const std::vector<ql::FoundFileRow> rows = rowsOf({"A/1.MOV", "A/2.MOV"}, 0xFFFFFFFFu);
    const std::unique_ptr<ResultTree> tree = ResultTree::createTree(kRoot, rows);
    ql::FoundFileTicks ticks;
    ticks.reset(rows.size());
    tree->setState(tree->root(), true, rows, ticks);
    EXPECT_EQ(ticks.total(), 8589934590ull);
}

// The 20000 files fall into 200 folders of 100, so tree order differs from row order. Row 19999 is
// the last file of the last folder and row 0 the first of the first; ticked in that sequence they
// must be recorded as 19999, 0, because the order follows the ticking and not the row number.
TEST(ResultTreeTicks, TickingAndUntickingTheRootOfManyFilesKeepsTheTickOrder) {
    std::vector<std::string> paths;
    for (int i = 0; i < 20000; ++i)
        paths.push_back("F" + std::to_string(i % 200) + "/" + std::to_string(i) + ".JPG");
    const std::vector<ql::FoundFileRow> rows = rowsOf(paths);
    const std::unique_ptr<ResultTree> tree = ResultTree::createTree(kRoot, rows);
    ql::FoundFileTicks ticks;
    ticks.reset(rows.size());
    for (int round = 0; round < 3; ++round) {
        tree->setState(tree->root(), true, rows, ticks);
        ASSERT_EQ(ticks.count(), rows.size());
        tree->setState(tree->root(), false, rows, ticks);
        ASSERT_EQ(ticks.count(), 0u);
    }
    ResultTreeNode* last = tree->root()->children.back()->children.back().get();
    ResultTreeNode* first = tree->root()->children.front()->children.front().get();
    tree->setState(last, true, rows, ticks);
    tree->setState(first, true, rows, ticks);
    EXPECT_EQ(ticks.order(), (std::vector<size_t>{last->index - 1, first->index - 1}));
    EXPECT_EQ(tree->root()->state, -1);
}

// A tree view whose item options a test may read, to find a row's check box.
class TreeView : public QTreeView {
public:
    // The indicator feature and the row's rectangle are set by hand, as a delegate would do while
    // painting; without the feature the style sees an item that has no check box. The row must
    // already be laid out in the view, or its rectangle is empty.
    QRect checkBoxOf(const QModelIndex& index) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.index = index;
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    }
};

class TreeModel : public testing::Test {
protected:
    void SetUp() override {
        rows = rowsOf({"DCIM/f1.JPG", "DCIM/f2.JPG", "NOTES.TXT"});
        // The tree is moved into the model, but the rows are passed by address. They are declared
        // before the model, so they are destroyed after it.
        model.installTree(ResultTree::createTree(kRoot, rows), &rows);
    }
    // Walks child rows from the root node: {} is the root, {0, 1} the second child of its first
    // child. The root is a real row of the model, not the invalid index.
    QModelIndex node(std::initializer_list<int> path) const {
        QModelIndex index = model.rootIndex();
        for (int row : path)
            index = model.index(row, 0, index);
        return index;
    }
    Qt::CheckState state(std::initializer_list<int> path) const {
        return Qt::CheckState(node(path).data(Qt::CheckStateRole).toInt());
    }

    std::vector<ql::FoundFileRow> rows;
    ql::ResultTreeModel model;
};

TEST_F(TreeModel, PassesTheModelTesterThroughTicksAndInstalls) {
    // Attached before the first change, the tester checks the signals and indexes of each later
    // step, and in fatal mode a violation aborts the test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(model.setData(node({0, 0}), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(state({}), Qt::PartiallyChecked);
    EXPECT_EQ(state({0}), Qt::PartiallyChecked);
    model.selectAll(true);
    EXPECT_EQ(state({1}), Qt::Checked);
    model.selectAll(false);
    // A tree without files still has its root row, so only that row's children are counted as 0;
    // with no tree at all the top level itself is empty.
    model.installTree(ResultTree::createTree(kRoot, {}), &rows);
    EXPECT_EQ(model.rowCount(model.rootIndex()), 0);
    model.installTree(nullptr, nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(TreeModel, AFileNodeGivesItsRowAFolderNone) {
    ASSERT_NE(model.rowOf(node({0, 1})), nullptr);
    EXPECT_EQ(model.rowOf(node({0, 1}))->displayPath, kRoot + "/DCIM/f2.JPG");
    EXPECT_EQ(model.rowOf(node({0})), nullptr);
    EXPECT_EQ(model.rowOf(node({})), nullptr);
    // With the user-tristate flag Qt's delegate would step through the mixed state on clicks.
    // Without it a click turns any state but checked into checked, which the click test below
    // depends on.
    EXPECT_FALSE(model.flags(node({0})).testFlag(Qt::ItemIsUserTristate));
    EXPECT_TRUE(model.flags(node({0})).testFlag(Qt::ItemIsUserCheckable));
}

TEST_F(TreeModel, AClickOnAMixedNodeTicksItAndASecondClickUnticksIt) {
    TreeView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.expandAll();
    view.show();
    // The check box position is taken from the laid-out view, so the window has to be up and
    // expanded first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(model.setData(node({0, 0}), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(state({0}), Qt::PartiallyChecked);

    const QPoint box = view.checkBoxOf(node({0})).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(state({0}), Qt::Checked);
    EXPECT_EQ(state({0, 1}), Qt::Checked);
    EXPECT_EQ(state({}), Qt::PartiallyChecked) << "NOTES.TXT is not ticked";
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(state({0}), Qt::Unchecked);
    EXPECT_EQ(model.ticks().count(), 0u);
}

TEST_F(TreeModel, TheGateRefusesTicks) {
    bool open = false;
    // The gate captures the variable by reference and is asked at each tick, so flipping the
    // variable is enough to let the second call through.
    model.setTickGate([&] { return open; });
    EXPECT_FALSE(model.setData(node({}), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.ticks().count(), 0u);
    open = true;
    EXPECT_TRUE(model.setData(node({}), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.ticks().count(), 3u);
}

} // namespace
