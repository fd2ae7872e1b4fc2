// The results page's models on a large scan: 100,000 rows in 2,000 folders, each step timed as the best
// of a few rounds and printed with its ratio to a baseline measured in the same run, the same rows as
// checkable items of a plain QStandardItemModel (flat, and as a tree by folder). Every model is shown in
// a view, so the views' answers to the resets and changes are part of the times.
#include "FoundFileRow.h"
#include "FoundFilesModel.h"
#include "ResultTree.h"
#include "ResultTreeModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kFolders = 2000;
constexpr int kRounds = 5;
// No trailing slash: each row's folder begins with one, so the two join into a full path without a
// separator.
const std::string kRoot = "/media/bench/CARD";

// The rows are the same on each run and have no duplicate names or sizes. The vector is reserved
// up front, so it never reallocates while it fills.
std::vector<ql::FoundFileRow> makeRows() {
    std::vector<ql::FoundFileRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        ql::FoundFileRow row;
        // Neighbouring rows land in different folders: rows 0, 2000 and 4000 share folder 0, which
        // gives 50 files per folder. Both tree builds therefore have to look up the folder for
        // each row instead of meeting its files in one run.
        const int folder = i % kFolders;
        // Row 1234 gets "/DCIM/112CANON/F1234/", since 100 + 1234 / 100 is 112. The baseline tree
        // relies on both outer slashes: it starts parsing after the first one and ends each
        // component at the next.
        row.folder = "/DCIM/" + std::to_string(100 + folder / 100) + "CANON/F" + std::to_string(folder) + "/";
        row.name = "IMG_" + std::to_string(i) + ".JPG";
        row.displayPath = kRoot + row.folder + row.name;
        row.size = 100000 + uint32_t(i);
        rows.push_back(row);
    }
    return rows;
}

// The best of kRounds runs of step, each after prepare, in milliseconds.
double best(const std::function<void()>& prepare, const std::function<void()>& step) {
    double fastest = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        // Runs before the timer starts, so setup and freeing the previous round's data stay out of
        // the result. Steps that need no setup pass {}, which arrives here as an empty function.
        if (prepare) prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        // Views put off layout and painting to queued events. Handling them before the clock is
        // read charges that work to the step that caused it.
        QCoreApplication::processEvents();
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

// The item has no owner yet; the model or parent item it is appended to takes it over and deletes
// it.
QStandardItem* checkable(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setCheckable(true);
    item->setEditable(false);
    return item;
}

// A ratio below 1 means faster than the baseline: 5 ms against 20 ms prints 0.250x. A zero
// baseline prints 0.000x instead of dividing by it.
void print(const char* what, double ms, const char* baselineName, double baseline) {
    std::printf("  %-34s %9.2f ms   %7.3fx %s\n", what, ms, baseline > 0 ? ms / baseline : 0.0, baselineName);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plug-in when constructed. A
    // value already in the environment wins, so the run can also be made on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The list and tree models are handed this vector's address. Declared before them, it is
    // destroyed after them.
    const std::vector<ql::FoundFileRow> rows = makeRows();

    // ---- Baselines ----
    QStandardItemModel flat;
    QTableView flatView;
    flatView.setModel(&flat);
    flatView.show();
    const double flatBuild = best([&] { flat.clear(); },
                                  [&] {
                                      QList<QStandardItem*> items;
                                      items.reserve(kRows);
                                      for (const ql::FoundFileRow& row : rows)
                                          items.append(checkable(row.displayText()));
                                      // One call for all rows, so the view is told of one
                                      // insertion rather than 100,000.
                                      flat.invisibleRootItem()->appendRows(items);
                                  });
    const double flatCheckAll = best({}, [&] {
        for (int i = 0; i < flat.rowCount(); ++i)
            flat.item(i)->setCheckState(Qt::Checked);
    });

    QStandardItemModel tree;
    QTreeView treeView;
    treeView.setModel(&tree);
    treeView.setUniformRowHeights(true);
    treeView.show();
    std::vector<QStandardItem*> leaves;
    const double treeBuild = best(
        [&] {
            tree.clear();
            leaves.clear();
        },
        [&] {
            // The tree is put together outside the model and attached only at the end, so the view
            // hears of one insertion.
            auto* root = checkable(QString::fromStdString(kRoot));
            // Keys are folder paths with both outer slashes, intermediate folders included:
            // "/DCIM/", "/DCIM/112CANON/", "/DCIM/112CANON/F1234/".
            std::map<std::string, QStandardItem*> folders;
            for (const ql::FoundFileRow& row : rows) {
                // This reference must survive the insertions made in the loop below, which
                // std::map guarantees. On the loop's last pass, path + "/" equals row.folder, so
                // "known" refers to this same entry.
                QStandardItem*& folder = folders[row.folder];
                if (!folder) {
                    // The folder path's components as nested items.
                    QStandardItem* parent = root;
                    std::string path;
                    size_t start = 1;
                    for (size_t slash = row.folder.find('/', start); slash != std::string::npos;
                         start = slash + 1, slash = row.folder.find('/', start)) {
                        path += "/" + row.folder.substr(start, slash - start);
                        QStandardItem*& known = folders[path + "/"];
                        if (!known) {
                            known =
                                checkable(QString::fromStdString(row.folder.substr(start, slash - start)));
                            parent->appendRow(known);
                        }
                        parent = known;
                    }
                    // For a folder of just "/" the loop finds no component, and the files would go
                    // directly under the root item.
                    folder = parent;
                }
                QStandardItem* leaf = checkable(QString::fromStdString(row.name));
                folder->appendRow(leaf);
                leaves.push_back(leaf);
            }
            tree.invisibleRootItem()->appendRow(root);
        });
    const double treeCheckAll = best({}, [&] {
        // An explicit stack visits every item, because QStandardItem does not pass a check state
        // on to its children.
        std::vector<QStandardItem*> pending{tree.item(0)};
        while (!pending.empty()) {
            QStandardItem* item = pending.back();
            pending.pop_back();
            item->setCheckState(Qt::Checked);
            for (int i = 0; i < item->rowCount(); ++i)
                pending.push_back(item->child(i));
        }
    });

    // ---- The results page's models ----
    ql::FoundFilesModel list;
    QTableView listView;
    listView.setModel(&list);
    listView.show();
    const double listInstall = best([&] { list.installRows(nullptr); }, [&] { list.installRows(&rows); });
    const double listSelectAll = best([&] { list.selectAll(false); }, [&] { list.selectAll(true); });
    // Valid only once the rows are installed, which the last round above leaves in place.
    const QModelIndex last = list.index(kRows - 1, 0);
    // Ticking everything first makes each round's untick a real change; otherwise only the first
    // would be.
    const double listUntickLast =
        best([&] { list.selectAll(true); }, [&] { list.setData(last, Qt::Unchecked, Qt::CheckStateRole); });
    // Leaves all rows but the last ticked, so the timed call is the one that completes the
    // selection.
    const double listTickLast = best(
        [&] {
            list.selectAll(true);
            list.setData(last, Qt::Unchecked, Qt::CheckStateRole);
        },
        [&] { list.setData(last, Qt::Checked, Qt::CheckStateRole); });

    std::shared_ptr<ql::ResultTree> built;
    const double treeCreate = best({}, [&] { built = ql::ResultTree::createTree(kRoot, rows); });
    ql::ResultTreeModel treeModel;
    QTreeView resultsTree;
    resultsTree.setModel(&treeModel);
    resultsTree.setUniformRowHeights(true);
    resultsTree.show();
    // The model lets go of the old tree before a new one is built, both untimed. The timed part is
    // the install plus expanding the root, which makes the view lay out its children.
    const double treeInstall = best(
        [&] {
            treeModel.installTree(nullptr, nullptr);
            built = ql::ResultTree::createTree(kRoot, rows);
        },
        [&] {
            treeModel.installTree(built, &rows);
            resultsTree.expand(treeModel.rootIndex());
        });
    // Taken after the last install, since an index from an earlier tree would no longer be valid.
    const QModelIndex root = treeModel.rootIndex();
    // Each round first sets the opposite state, so the timed call always has a change to make; the
    // untick below mirrors this.
    const double rootTick = best([&] { treeModel.setData(root, Qt::Unchecked, Qt::CheckStateRole); },
                                 [&] { treeModel.setData(root, Qt::Checked, Qt::CheckStateRole); });
    const double rootUntick = best([&] { treeModel.setData(root, Qt::Checked, Qt::CheckStateRole); },
                                   [&] { treeModel.setData(root, Qt::Unchecked, Qt::CheckStateRole); });

    std::printf("resultsview: %d rows in %d folders, best of %d rounds, offscreen\n\n", kRows, kFolders,
                kRounds);
    std::printf("  baseline: QStandardItemModel\n");
    std::printf("  %-34s %9.2f ms\n", "flat: build and install", flatBuild);
    std::printf("  %-34s %9.2f ms\n", "flat: set every check state", flatCheckAll);
    std::printf("  %-34s %9.2f ms\n", "tree by folder: build and install", treeBuild);
    std::printf("  %-34s %9.2f ms\n\n", "tree: set every check state", treeCheckAll);
    std::printf("  results page                                         ratio to\n");
    print("list: install the rows", listInstall, "flat build", flatBuild);
    print("list: select all", listSelectAll, "flat check states", flatCheckAll);
    print("list: untick the last row", listUntickLast, "flat check states", flatCheckAll);
    print("list: tick the last row", listTickLast, "flat check states", flatCheckAll);
    print("tree: createTree", treeCreate, "tree build", treeBuild);
    print("tree: install the model", treeInstall, "tree build", treeBuild);
    // The fair comparison with the baseline build, which creates its items and installs them in
    // one timed step.
    print("tree: createTree + install", treeCreate + treeInstall, "tree build", treeBuild);
    print("tree: tick the root", rootTick, "tree check states", treeCheckAll);
    print("tree: untick the root", rootUntick, "tree check states", treeCheckAll);
    return 0;
}
