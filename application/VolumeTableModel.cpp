// The volume table's model.
#include "VolumeTableModel.h"

#include "DriveIcons.h"

namespace ql {

// Presents a list of volumes to a view as a flat table with one column. setRows replaces the whole
// list, and the view's queries reach a row through rowAt, which does the range check for them.
VolumeTableModel::VolumeTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void VolumeTableModel::setRows(std::vector<VolumeRow> rows) {
    // The rows change only between begin and end, so views drop their old indexes. Pointers from
    // rowAt become invalid here too.
    beginResetModel();
    mRows = std::move(rows);
    endResetModel();
}

const VolumeRow* VolumeTableModel::rowAt(int index) const {
    if (index < 0 || size_t(index) >= mRows.size()) return nullptr;
    return &mRows[size_t(index)];
}

int VolumeTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row of the table, and rows of a flat table have no children.
    return parent.isValid() ? 0 : int(mRows.size());
}

int VolumeTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VolumeTableModel::data(const QModelIndex& index, int role) const {
    // An invalid or outdated index gives a null row and so an empty value.
    const VolumeRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row) return {};
    if (index.column() != VolumeColumn) return {};
    switch (role) {
    case Qt::DecorationRole:
        return volumeIcon(*row);
    case Qt::DisplayRole:
        return row->title();
    case Qt::ToolTipRole:
        return row->element(1);
    default:
        return {};
    }
}

QVariant VolumeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == VolumeColumn ? QVariant(QStringLiteral("Volume")) : QVariant();
}

} // namespace ql
