// The found-file tree on the results page's tree tab: one column, the node's name with its check box
// (mixed shows as partially checked). The tree and its ticks are installed whole by a model reset; a
// click on a mixed node ticks it (no user tri-state). A tick is taken only while the gate allows it.
#pragma once

#include "FoundFileRow.h"
#include "FoundFileTicks.h"
#include "ResultTree.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

namespace ql {

class ResultTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ResultTreeModel(QObject* parent = nullptr);
    ~ResultTreeModel() override;

    // Shows tree over rows (whose sizes the ticks add up), nothing ticked; null shows nothing.
    void installTree(std::shared_ptr<ResultTree> tree, const std::vector<FoundFileRow>* rows);
    // The root and everything below it ticked or not.
    void selectAll(bool on);
    void setTickGate(std::function<bool()> mayTick) { mMayTick = std::move(mayTick); }

    const FoundFileTicks& ticks() const { return mTicks; }
    const ResultTree* tree() const { return mTree.get(); }
    const ResultTreeNode* nodeAt(const QModelIndex& index) const;
    // The found-file row of a file node, null for a folder or no node.
    const FoundFileRow* rowOf(const QModelIndex& index) const;
    QModelIndex indexOf(const ResultTreeNode* node) const;
    QModelIndex rootIndex() const { return mTree ? index(0, 0) : QModelIndex(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A node was ticked or unticked by setData.
    void ticked(bool on);

private:
    void applyState(ResultTreeNode* node, bool on);

    std::shared_ptr<ResultTree> mTree;
    const std::vector<FoundFileRow>* mRows = nullptr;
    FoundFileTicks mTicks;
    std::function<bool()> mMayTick;
};

} // namespace ql
