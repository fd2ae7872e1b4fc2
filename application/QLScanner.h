// Page 2 of the scan wizard: runs the scan chosen on the volumes page and shows the files it found.
//
// Entered forward, the page resets itself, sets its labels for the scan type, checks that the selection
// is still there (a quick scan starts regardless) and starts the scan on a worker: the status becomes
// scanning and Home and Back are disabled on the GUI thread first; the worker only calls the data handler
// and then hands updateControls to the GUI thread, which installs the found files into the list. Pause,
// resume and stop reach the core through the data handler while the worker is inside it.
//
// The found files are listed with check boxes; the ticks, their total and select-all are served only at
// the idle status, and Save is enabled exactly while ticked files add up to more than 0 bytes.
#pragma once

#include "WizardPage.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;

namespace ql {

class FoundFilesModel;
class QLDataHandler;

class QLScanner : public QWidget, public WizardPage {
    Q_OBJECT
public:
    static constexpr int kSplitMinimum = 200; // where the divider may stand, from the left
    static constexpr int kSplitMaximum = 400;

    explicit QLScanner(QWidget* parent = nullptr);

    void switchIn(bool forward) override;
    bool switchOut(bool) override { return true; }
    QWidget* selfView() override { return this; }

    // The end of a scan (GUI thread).
    void updateControls();
    void pauseOrResumeScan();
    void performStopScan();
    void selectAllRecoverdFiles(bool on);
    void performBrowse();
    // Save follows the total of the ticked files.
    void enableOrDisableSave();
    void setTheSaveBttnEnabled();
    void enableControls(bool enable); // Home and Back

    int pauseTag() const { return mPauseTag; }
    bool selectAllList() const { return mSelectAllList; }
    uint64_t totalSelectedListFileSize() const;

    FoundFilesModel* listModel() const { return mListModel; }
    QTableView* listView() const { return mListView; }
    QTabWidget* treeOrListTabView() const { return mTreeOrListTabView; }
    QSplitter* splitView() const { return mSplitView; }
    QProgressBar* progressIndicator() const { return mProgressIndicator; }
    QLabel* scanningOrClusterField() const { return mScannigOrClusterField; }
    QLabel* bootSectorField() const { return mBootSectorField; }
    QLabel* foundOrScanField() const { return mFoundOrScanField; }
    QLabel* fileFound() const { return mFileFound; }
    QLabel* timeLeftOrFailedField() const { return mTimeLeftOrFailedField; }
    QLabel* timeLeftField() const { return mTimeLeftField; }
    QLabel* fileFoundField() const { return mFileFoundField; }
    QLabel* driveTypeField() const { return mDriveTypeField; }
    QPushButton* pauseButton() const { return mPauseButton; }
    QPushButton* stopButton() const { return mStopButton; }
    QPushButton* saveButton() const { return mSaveButton; }
    QPushButton* browseButton() const { return mBrowseButton; }
    QPushButton* searchButton() const { return mSearchButton; }
    QPushButton* backButton() const { return mBackButton; }
    QPushButton* homeButton() const { return mHomeButton; }
    QCheckBox* selectAllButton() const { return mSelectAllButton; }

private:
    QWidget* buildProgress();
    QWidget* buildFiles();
    void resetForScan();
    void setLabelsForScanType(int type);
    bool selectionPresent(QLDataHandler& handler, int type) const;
    void startScanThread(QLDataHandler& handler);
    void clearFoundFiles();
    void afterListReset();
    void listTicked(int row, bool on);
    enum class Phase { NotStarted, Running, Paused, Ended, Disconnected };
    void showRunning(bool running);
    void showPositionRows(bool shown);
    void showHeading(Phase phase);
    void performSave();
    void pathAlertPanelWithString(const QString& title, const QString& message);
    static QLDataHandler* dataHandler();

    QLabel* mTitleField = nullptr;
    QLabel* mTaglineField = nullptr;
    QLabel* mDriveTypeField = nullptr;
    QLabel* mFileFoundField = nullptr;
    QProgressBar* mProgressIndicator = nullptr;
    QLabel* mScannigOrClusterField = nullptr;
    QLabel* mBootSectorField = nullptr;
    QLabel* mFoundOrScanField = nullptr;
    QLabel* mFileFound = nullptr;
    QLabel* mTimeLeftOrFailedField = nullptr;
    QLabel* mTimeLeftField = nullptr;
    QPushButton* mPauseButton = nullptr;
    QPushButton* mStopButton = nullptr;
    QTabWidget* mTreeOrListTabView = nullptr;
    QTableView* mListView = nullptr;
    FoundFilesModel* mListModel = nullptr;
    QCheckBox* mSelectAllButton = nullptr;
    QSplitter* mSplitView = nullptr;
    QPushButton* mSaveButton = nullptr;
    QPushButton* mBrowseButton = nullptr;
    QPushButton* mSearchButton = nullptr;
    QPushButton* mBackButton = nullptr;
    QPushButton* mHomeButton = nullptr;

    int mPauseTag = 0; // 0 while the scan runs, 1 while it is paused
    bool mSelectAllList = false;
    uint64_t mGeneration = 0; // of the scan whose end updateControls may install
};

} // namespace ql
