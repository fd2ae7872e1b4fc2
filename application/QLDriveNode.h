// The outline of the volumes page: a root with two groups, "Logical Drives" (one node per mounted
// volume) and "Physical Drives" (one node per whole disk), in list order. The model shows the two groups
// as its top level; a volume shows as the last component of its mount path, a disk as its model and node.
#pragma once

#include "CoreRows.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <vector>

namespace ql {

class QLDriveNode {
public:
    enum Type { Group = 0, Volume = 1, Disk = 2 };

    QLDriveNode(QString name, int type, int index) : mItemName(std::move(name)), mType(type), mIndex(index) {}

    const QString& itemName() const { return mItemName; } // mount path, model name or group title
    int itemType() const { return mType; }
    int itemDataIndex() const { return mIndex; } // into the volume or disk rows; -1 for groups

    QLDriveNode* addChild(std::unique_ptr<QLDriveNode> child);
    QLDriveNode* childAtIndex(int index) const;
    int childrenCount() const { return int(mChildren.size()); }
    bool expandable() const { return !mChildren.empty(); }
    QLDriveNode* parent() const { return mParent; }
    int indexInParent() const; // 0 for the root

private:
    QString mItemName;
    int mType;
    int mIndex;
    QLDriveNode* mParent = nullptr;
    std::vector<std::unique_ptr<QLDriveNode>> mChildren;
};

class DriveOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kGroups = 2;
    enum GroupRow { LogicalDrives = 0, PhysicalDrives = 1 };

    explicit DriveOutlineModel(QObject* parent = nullptr);

    // Rebuilds the tree from the rows (a model reset).
    void loadOutlineViewItems(std::vector<VolumeRow> volumes, std::vector<DiskRow> disks);

    const QLDriveNode* nodeAt(const QModelIndex& index) const;
    // The row behind a volume or disk node, or null.
    const VolumeRow* volumeOf(const QLDriveNode* node) const;
    const DiskRow* diskOf(const QLDriveNode* node) const;
    QModelIndex groupIndex(int group) const { return index(group, 0); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QLDriveNode* node(const QModelIndex& index) const;

    std::unique_ptr<QLDriveNode> mRootNode;
    std::vector<VolumeRow> mVolumeArray;
    std::vector<DiskRow> mDriveArray;
};

} // namespace ql
