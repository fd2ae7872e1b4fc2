// Page 2 of the scan wizard: runs the scan chosen on the volumes page and shows the files it found.
//
// Entered forward, the page resets itself, sets its labels for the scan type, checks that the selection
// is still there (a quick scan starts regardless) and starts the scan on a worker: the status becomes
// scanning and Home and Back are disabled on the GUI thread first; the worker only calls the data handler
// and then hands updateControls to the GUI thread, which installs the found files into the list. Pause,
// resume and stop reach the core through the data handler while the worker is inside it.
//
// The found files are listed with check boxes, flat on the list tab and as a folder tree on the tree tab
// (built on the worker after the scan, installed whole); the two views keep ticks of their own. Ticks,
// select-all and previews are served only at the idle status, and Save is enabled exactly while the ticked
// files of the selected view add up to more than 0 bytes. Save runs a SaveRun of those files; the
// progress rows show the save folder and the failed and saved counts meanwhile.
#pragma once

#include "SaveRun.h"
#include "WizardPage.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTreeView;

namespace ql {

struct FoundFileRow;
class FoundFilesModel;
class InformationTabs;
class QLDataHandler;
class ResultTree;
class ResultTreeModel;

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
    void enableControls(bool enable);        // Home and Back
    void enableControlsForSave(bool enable); // Home, Back, Browse, select-all and Search

    // Save: the ticked files of the selected view into a new dated folder.
    void performSave();
    void performStopSave();
    // The end of a save run (GUI thread).
    void hideprogress(int saved, bool disconnected);
    // The clock that names a run's folder (tests set a fixed moment).
    void setClock(SaveRun::Clock clock) { mClock = std::move(clock); }

    // The preview and information of the current file for the information tab's selected item.
    void showPreview();

    int pauseTag() const { return mPauseTag; }
    bool selectAllList() const { return mSelectAllList; }
    bool selectAllTree() const { return mSelectAllTree; }
    uint64_t totalSelectedListFileSize() const;
    uint64_t totalSelectedTreeFileSize() const;
    bool treeTabSelected() const;

    FoundFilesModel* listModel() const { return mListModel; }
    QTableView* listView() const { return mListView; }
    QTabWidget* treeOrListTabView() const { return mTreeOrListTabView; }
    QTreeView* treeView() const { return mTreeView; }
    ResultTreeModel* treeModel() const { return mTreeModel; }
    InformationTabs* informationTab() const { return mInformationTab; }
    QPushButton* stopSaveButton() const { return mStopSaveBttn; }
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
    void treeTicked(bool on);
    // A tick sets select-all (and the view's flag) once every file is ticked; an untick clears both.
    void viewTicked(bool on, bool allTicked, bool& selectAll);
    void installTree(std::shared_ptr<ResultTree> tree);
    void treeOrListTabChanged();
    void selectionChanged();
    const FoundFileRow* currentRow() const;
    void enterSaveMode(const std::string& folder);
    void showSaveCounts(int saved, int failed);
    enum class Phase { NotStarted, Running, Paused, Ended, Disconnected };
    void showRunning(bool running);
    void showPositionRows(bool shown);
    void showHeading(Phase phase);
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
    QTreeView* mTreeView = nullptr;
    ResultTreeModel* mTreeModel = nullptr;
    InformationTabs* mInformationTab = nullptr;
    QPushButton* mStopSaveBttn = nullptr;
    QCheckBox* mSelectAllButton = nullptr;
    QSplitter* mSplitView = nullptr;
    QPushButton* mSaveButton = nullptr;
    QPushButton* mBrowseButton = nullptr;
    QPushButton* mSearchButton = nullptr;
    QPushButton* mBackButton = nullptr;
    QPushButton* mHomeButton = nullptr;

    int mPauseTag = 0; // 0 while the scan runs, 1 while it is paused
    bool mSelectAllList = false;
    bool mSelectAllTree = false;
    // Set by Stop during a save run, cleared by the run when it stops.
    std::shared_ptr<std::atomic<bool>> mStopSave = std::make_shared<std::atomic<bool>>(false);
    SaveRun::Clock mClock = SaveRun::now;
    std::shared_ptr<ResultTree> mBuiltTree; // the worker's tree, until updateControls installs it
    uint64_t mGeneration = 0;               // of the scan whose end updateControls may install
};

} // namespace ql
