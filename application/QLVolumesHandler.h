// Page 0 of the scan wizard: the mounted volumes in a table (Scan), or in an outline with the whole disks
// and a choice of quick or deep scan (Advanced Scan); the details of the selection; Refresh; and Next,
// enabled only for a selection some scan handles. Leaving hands the selection and the scan type to the
// data handler.
#pragma once

#include "CoreRows.h"
#include "WizardPage.h"

#include <QWidget>

#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTreeView;

namespace ql {

class DriveOutlineModel;
class QLDataHandler;
class VolumeTableModel;

class QLVolumesHandler : public QWidget, public VolumesWizardPage {
    Q_OBJECT
public:
    enum Tab { VolumeTableTab = 0, DriveOutlineTab = 1 };
    enum ScanChoice { QuickCell = 1, DeepCell = 2 }; // ids in the quick/deep group: the scan types

    explicit QLVolumesHandler(QWidget* parent = nullptr);

    void switchIn(bool forward) override;
    bool switchOut(bool forward) override;
    QWidget* selfView() override { return this; }
    void changeViewOnTag(int tag) override;

    // Refresh: the lists fetched again, the view rebuilt.
    void refreshVolumeDetails();
    // The selection handling of the table and of the outline.
    void tableViewSelectionDidChange();
    void outlineViewSelectionDidChange();
    // The detail panel for a volume, a disk, or nothing (null).
    void showVolumesDetail(const VolumeRow* row);
    void showDrivesDetail(const DiskRow* row);

    int currentTab() const;
    QStackedWidget* toggleTabView() const { return mToggleTabView; }
    QTableView* volumeTable() const { return mScanVolumeListTable; }
    QTreeView* driveOutline() const { return mAdvVolumeListTable; }
    VolumeTableModel* volumeModel() const { return mVolumeModel; }
    DriveOutlineModel* outlineModel() const { return mOutlineModel; }
    QButtonGroup* quickOrDeepScanMatrix() const { return mQuickOrDeepScanMatrix; }
    QRadioButton* quickCell() const { return mQuickCell; }
    QRadioButton* deepCell() const { return mDeepCell; }
    QPushButton* nextButton() const { return mNextButton; }
    QPushButton* homeButton() const { return mHomeButton; }
    QPushButton* refreshButton() const { return mRefreshButton; }

    // The detail panel: values and the four labels that change.
    struct Details {
        QLabel* ready = nullptr;
        QLabel* name = nullptr;
        QLabel* type = nullptr;
        QLabel* serial = nullptr;
        QLabel* sectorsPerBlock = nullptr;
        QLabel* bytesPerBlock = nullptr;
        QLabel* freeBlocks = nullptr;
        QLabel* availableSpace = nullptr;
        QLabel* capacity = nullptr;
        QLabel* sectorOrCapacityLabel = nullptr;
        QLabel* freeBlocksLabel = nullptr;
        QLabel* availableSpaceLabel = nullptr;
        QLabel* capacityLabel = nullptr;
    };
    const Details& details() const { return mDetails; }
    QLabel* hintField() const { return mHintField; }

private:
    void buildDetails(QWidget* box);
    void reloadTable(int selectRow);
    void reloadOutline(bool forward);
    void setCells(bool quick, bool deep, int select);
    void setBlanks();
    void showHeader();
    static QLDataHandler* dataHandler();

    QStackedWidget* mToggleTabView = nullptr;
    QTableView* mScanVolumeListTable = nullptr;
    QTreeView* mAdvVolumeListTable = nullptr;
    VolumeTableModel* mVolumeModel = nullptr;
    DriveOutlineModel* mOutlineModel = nullptr;
    QButtonGroup* mQuickOrDeepScanMatrix = nullptr;
    QRadioButton* mQuickCell = nullptr;
    QRadioButton* mDeepCell = nullptr;
    QPushButton* mNextButton = nullptr;
    QPushButton* mHomeButton = nullptr;
    QPushButton* mRefreshButton = nullptr;
    QLabel* mTitleField = nullptr;
    QLabel* mTaglineField = nullptr;
    QLabel* mHintField = nullptr; // why Next is disabled, or what the selection gets
    Details mDetails;
    std::vector<VolumeRow> mVolumeArray; // as the last listing gave them
    std::vector<DiskRow> mDriveArray;
};

} // namespace ql
