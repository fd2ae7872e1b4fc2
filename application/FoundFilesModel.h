// The flat list of found files on the results page: the full path of each file with a check box. The
// rows are the data handler's found-file array, installed by a model reset when a scan ends; the ticks
// are the model's own. A tick is taken only while mayTick() allows it.
#pragma once

#include "FoundFileRow.h"
#include "FoundFileTicks.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace ql {

class FoundFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FoundFilesModel(QObject* parent = nullptr);

    // Resets the model around change() (which may replace what rows points to); afterwards the model
    // shows *rows (nothing for null) with no file ticked.
    void installRows(const std::vector<FoundFileRow>* rows, const std::function<void()>& change = {});
    // Every file ticked or none, in row order.
    void selectAll(bool ticked);
    // The gate of every tick (the page allows ticks only while nothing runs).
    void setTickGate(std::function<bool()> mayTick) { mMayTick = std::move(mayTick); }

    const FoundFileTicks& ticks() const { return mTicks; }
    const FoundFileRow* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A file was ticked or unticked by setData.
    void ticked(int row, bool on);

private:
    const std::vector<FoundFileRow>* mRows = nullptr;
    FoundFileTicks mTicks;
    std::function<bool()> mMayTick;
};

} // namespace ql
