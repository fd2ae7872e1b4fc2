// The volume table of the volumes page: one row per mounted volume, its name with the volume's icon before
// it; the tool tip is the mount path, so two cards of one name stay apart.
#pragma once

#include "CoreRows.h"

#include <QAbstractTableModel>

#include <vector>

namespace ql {

class VolumeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { VolumeColumn = 0, ColumnCount = 1 };

    explicit VolumeTableModel(QObject* parent = nullptr);

    // Replaces the rows (a model reset).
    void setRows(std::vector<VolumeRow> rows);
    const std::vector<VolumeRow>& rows() const { return mRows; }
    // The row at index, or null.
    const VolumeRow* rowAt(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<VolumeRow> mRows;
};

} // namespace ql
