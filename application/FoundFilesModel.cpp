// The found-file list's model.
#include "FoundFilesModel.h"

namespace ql {

// Presents a borrowed array of rows as a one-column checkable list and keeps the ticks beside it
// by row number. installRows() swaps the array inside a model reset, data() reads path and tick,
// and setData() changes one tick and reports it.
FoundFilesModel::FoundFilesModel(QObject* parent) : QAbstractTableModel(parent) {}

void FoundFilesModel::installRows(const std::vector<FoundFileRow>* rows,
                                  const std::function<void()>& change) {
    beginResetModel();
    // Runs inside the reset, so views drop their indexes before the old rows go away.
    if (change) change();
    mRows = rows;
    // Ticks are held by row number and would mark other files if they outlived the rows.
    mTicks.reset(rows ? rows->size() : 0);
    endResetModel();
}

// Neither asks the tick gate nor emits ticked(); views learn of it through one dataChanged over
// the whole column.
void FoundFilesModel::selectAll(bool on) {
    if (!mRows || mRows->empty()) return;
    if (on)
        mTicks.tickAll(*mRows);
    else
        mTicks.untickAll();
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// The pointer lasts only as long as the installed array is unchanged.
const FoundFileRow* FoundFilesModel::rowAt(int row) const {
    if (!mRows || row < 0 || size_t(row) >= mRows->size()) return nullptr;
    return &(*mRows)[size_t(row)];
}

int FoundFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !mRows ? 0 : int(mRows->size());
}

int FoundFilesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant FoundFilesModel::data(const QModelIndex& index, int role) const {
    const FoundFileRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row->displayText();
    case Qt::CheckStateRole:
        return mTicks.isTicked(size_t(index.row())) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool FoundFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const FoundFileRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row || role != Qt::CheckStateRole) return false;
    if (mMayTick && !mMayTick()) return false;
    // Any value but Checked, a partial check included, unticks.
    const bool on = value.toInt() == Qt::Checked;
    const bool changed =
        on ? mTicks.tick(size_t(index.row()), row->size) : mTicks.untick(size_t(index.row()), row->size);
    // A repeated value emits nothing.
    if (!changed) return false;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit ticked(index.row(), on);
    return true;
}

Qt::ItemFlags FoundFilesModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QVariant FoundFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != 0) return {};
    return QStringLiteral("Files");
}

} // namespace ql
