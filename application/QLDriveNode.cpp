// The drive outline.
#include "QLDriveNode.h"

#include "DriveIcons.h"

namespace ql {

// Builds a tree of two groups, logical and physical drives, and serves it to a Qt view as a
// one-column model. Each drive node stores only its position in the volume or disk array, and
// data() follows that position back to the row. Model indexes carry bare node pointers, so tree
// and arrays are replaced together, inside a model reset.
QLDriveNode* QLDriveNode::addChild(std::unique_ptr<QLDriveNode> child) {
    child->mParent = this;
    mChildren.push_back(std::move(child));
    // The pointer stays valid as more children are added: the vector moves the owning pointers,
    // not the nodes.
    return mChildren.back().get();
}

QLDriveNode* QLDriveNode::childAtIndex(int index) const {
    if (index < 0 || size_t(index) >= mChildren.size()) return nullptr;
    return mChildren[size_t(index)].get();
}

// Searches the parent's children by address; the root, which has no parent, answers 0.
int QLDriveNode::indexInParent() const {
    if (!mParent) return 0;
    for (size_t i = 0; i < mParent->mChildren.size(); ++i)
        if (mParent->mChildren[i].get() == this) return int(i);
    return 0;
}

DriveOutlineModel::DriveOutlineModel(QObject* parent) : QAbstractItemModel(parent) {
    // An empty load creates the root and both groups, so node() has a root to answer from the
    // start.
    loadOutlineViewItems({}, {});
}

void DriveOutlineModel::loadOutlineViewItems(std::vector<VolumeRow> volumes, std::vector<DiskRow> disks) {
    // From here to endResetModel the view must drop its old indexes, whose nodes are destroyed
    // when the root is replaced.
    beginResetModel();
    mVolumeArray = std::move(volumes);
    mDriveArray = std::move(disks);
    // Groups carry -1 because no row stands behind them.
    mRootNode = std::make_unique<QLDriveNode>(QStringLiteral("Root"), QLDriveNode::Group, -1);
    QLDriveNode* logical = mRootNode->addChild(
        std::make_unique<QLDriveNode>(QStringLiteral("Logical Drives"), QLDriveNode::Group, -1));
    QLDriveNode* physical = mRootNode->addChild(
        std::make_unique<QLDriveNode>(QStringLiteral("Physical Drives"), QLDriveNode::Group, -1));
    for (size_t i = 0; i < mVolumeArray.size(); ++i)
        logical->addChild(
            std::make_unique<QLDriveNode>(mVolumeArray[i].element(1), QLDriveNode::Volume, int(i)));
    for (size_t i = 0; i < mDriveArray.size(); ++i)
        physical->addChild(
            std::make_unique<QLDriveNode>(mDriveArray[i].element(5), QLDriveNode::Disk, int(i)));
    endResetModel();
}

QLDriveNode* DriveOutlineModel::node(const QModelIndex& index) const {
    // Qt names the top level with an invalid index, which here means the hidden root.
    return index.isValid() ? static_cast<QLDriveNode*>(index.internalPointer()) : mRootNode.get();
}

const QLDriveNode* DriveOutlineModel::nodeAt(const QModelIndex& index) const {
    return index.isValid() ? node(index) : nullptr;
}

const VolumeRow* DriveOutlineModel::volumeOf(const QLDriveNode* n) const {
    if (!n || n->itemType() != QLDriveNode::Volume) return nullptr;
    const int i = n->itemDataIndex();
    // The pointer leads into the array and holds only until the next load.
    return i >= 0 && size_t(i) < mVolumeArray.size() ? &mVolumeArray[size_t(i)] : nullptr;
}

const DiskRow* DriveOutlineModel::diskOf(const QLDriveNode* n) const {
    if (!n || n->itemType() != QLDriveNode::Disk) return nullptr;
    const int i = n->itemDataIndex();
    return i >= 0 && size_t(i) < mDriveArray.size() ? &mDriveArray[size_t(i)] : nullptr;
}

QModelIndex DriveOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || (parent.isValid() && parent.column() != 0)) return {};
    QLDriveNode* child = node(parent)->childAtIndex(row);
    // A row out of range gives no child and so an invalid index.
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex DriveOutlineModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    QLDriveNode* up = node(child)->parent();
    // The groups answer no parent because the root is never shown. A disk's parent is the physical
    // group, at row 1.
    if (!up || up == mRootNode.get()) return {};
    return createIndex(up->indexInParent(), 0, up);
}

int DriveOutlineModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt expects of tree models.
    if (parent.isValid() && parent.column() != 0) return 0;
    return node(parent)->childrenCount();
}

int DriveOutlineModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant DriveOutlineModel::data(const QModelIndex& index, int role) const {
    const QLDriveNode* n = nodeAt(index);
    if (!n) return {};
    const VolumeRow* volume = volumeOf(n);
    const DiskRow* disk = diskOf(n);
    switch (role) {
    case Qt::DisplayRole:
        if (volume) return volume->title();
        if (disk) return disk->title();
        return n->itemName();
    case Qt::ToolTipRole:
        if (volume) return volume->element(1);
        if (disk) return disk->title();
        return {};
    case Qt::DecorationRole:
        // Disks and both groups share the hard drive icon.
        return volume ? volumeIcon(*volume) : hardDriveIcon();
    default:
        return {};
    }
}

} // namespace ql
