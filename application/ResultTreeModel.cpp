// The found-file tree's model.
#include "ResultTreeModel.h"

#include <QApplication>
#include <QStyle>

namespace ql {

namespace {

// Presents the found-file tree as a one-column Qt item model whose single top-level row is the
// tree's root. An index carries its node's pointer, and nodeAt and indexOf convert between the
// two. installTree swaps tree, rows and ticks together. Later changes go from setData or selectAll
// through applyState, which updates the tree first and then tells the views. The rows are held by
// pointer, so they must outlive their use here.
Qt::CheckState checkState(int state) {
    return state == 1 ? Qt::Checked : state == -1 ? Qt::PartiallyChecked : Qt::Unchecked;
}

} // namespace

ResultTreeModel::ResultTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

ResultTreeModel::~ResultTreeModel() = default;

void ResultTreeModel::installTree(std::shared_ptr<ResultTree> tree, const std::vector<FoundFileRow>* rows) {
    // Existing indexes point at nodes of the old tree, so the swap happens inside a reset, which
    // makes views drop them.
    beginResetModel();
    mTree = std::move(tree);
    mRows = mTree ? rows : nullptr;
    mTicks.reset(mRows ? mRows->size() : 0);
    endResetModel();
}

const ResultTreeNode* ResultTreeModel::nodeAt(const QModelIndex& index) const {
    // An index of another model carries a foreign pointer, so the owner is checked before the
    // cast.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<const ResultTreeNode*>(index.internalPointer());
}

const FoundFileRow* ResultTreeModel::rowOf(const QModelIndex& index) const {
    const ResultTreeNode* node = nodeAt(index);
    // Node indexes count from 1, so one equal to the size is still valid: index 3 reads element 2.
    if (!node || node->isFolder() || !mRows || node->index > mRows->size()) return nullptr;
    return &(*mRows)[node->index - 1];
}

QModelIndex ResultTreeModel::indexOf(const ResultTreeNode* node) const {
    if (!node) return {};
    // The root has no siblings, so its row is 0; other nodes use the position stored when they
    // were added, which avoids a search.
    return createIndex(node->parent ? int(node->position) : 0, 0, const_cast<ResultTreeNode*>(node));
}

QModelIndex ResultTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!mTree || row < 0 || column != 0) return {};
    if (!parent.isValid()) return row == 0 ? indexOf(mTree->root()) : QModelIndex();
    const ResultTreeNode* node = nodeAt(parent);
    if (!node || size_t(row) >= node->children.size()) return {};
    return indexOf(node->children[size_t(row)].get());
}

QModelIndex ResultTreeModel::parent(const QModelIndex& child) const {
    const ResultTreeNode* node = nodeAt(child);
    // The root's parent is null, which indexOf turns into the invalid index that marks a top-level
    // item.
    return node ? indexOf(node->parent) : QModelIndex();
}

int ResultTreeModel::rowCount(const QModelIndex& parent) const {
    if (!mTree) return 0;
    if (!parent.isValid()) return 1;
    if (parent.column() != 0) return 0;
    const ResultTreeNode* node = nodeAt(parent);
    return node ? int(node->children.size()) : 0;
}

int ResultTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool ResultTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant ResultTreeModel::data(const QModelIndex& index, int role) const {
    const ResultTreeNode* node = nodeAt(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromUtf8(node->name.data(), qsizetype(node->name.size()));
    case Qt::CheckStateRole:
        return checkState(node->state);
    case Qt::DecorationRole:
        return QApplication::style()->standardIcon(node->isFolder() ? QStyle::SP_DirIcon
                                                                    : QStyle::SP_FileIcon);
    default:
        return {};
    }
}

void ResultTreeModel::applyState(ResultTreeNode* node, bool on) {
    // Folders are collected during the change and signalled afterwards, since a view may read the
    // data at once and should find the whole tree updated.
    std::vector<ResultTreeNode*> changedFolders;
    static const std::vector<FoundFileRow> kNoRows;
    mTree->setState(node, on, mRows ? *mRows : kNoRows, mTicks,
                    [&changedFolders](ResultTreeNode* folder) { changedFolders.push_back(folder); });
    const QList<int> roles{Qt::CheckStateRole};
    for (ResultTreeNode* folder : changedFolders) {
        const QModelIndex parent = indexOf(folder);
        // One range covers all direct children. The last row is never -1, because setState visits
        // only folders that have children.
        emit dataChanged(index(0, 0, parent), index(int(folder->children.size()) - 1, 0, parent), roles);
    }
    const QModelIndex changed = indexOf(node);
    emit dataChanged(changed, changed, roles);
    // The root is no folder's child, so none of the ranges above includes it.
    const QModelIndex root = rootIndex();
    emit dataChanged(root, root, roles);
}

// Unlike setData, this neither asks mMayTick nor emits ticked.
void ResultTreeModel::selectAll(bool on) {
    if (mTree) applyState(mTree->root(), on);
}

bool ResultTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    ResultTreeNode* node = const_cast<ResultTreeNode*>(nodeAt(index));
    if (!node || role != Qt::CheckStateRole) return false;
    // Asked before anything changes, so a refusal leaves the tree and the ticks as they were.
    if (mMayTick && !mMayTick()) return false;
    const bool on = value.toInt() != Qt::Unchecked;
    // A mixed folder has state -1, which matches neither value, so it can be switched both on and
    // off. An unchanged state ends here without a signal.
    if (node->state == (on ? 1 : 0)) return false;
    applyState(node, on);
    emit ticked(on);
    return true;
}

Qt::ItemFlags ResultTreeModel::flags(const QModelIndex& index) const {
    if (!nodeAt(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QVariant ResultTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != 0) return {};
    return QStringLiteral("Name");
}

} // namespace ql
