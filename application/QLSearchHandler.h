// Page 3 of the scan wizard: finds files of the last scan by name (a part of the file's own name, letter
// case ignored) or by size in kilobytes (smaller, equal or bigger), lists the matches with ticks of their
// own and saves the ticked matches with a SaveRun. Close goes back to the results page.
//
// The search runs on the GUI thread and never changes the status. A save run sets the saving status and
// disables the page's controls here before its worker starts; the size is validated (0 to 4194303 KB)
// and compared in 64 bits.
#pragma once

#include "FoundFileRow.h"
#include "SaveRun.h"
#include "WizardPage.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ql {

class FoundFilesModel;
class QLDataHandler;

class QLSearchHandler : public QWidget, public WizardPage {
    Q_OBJECT
public:
    enum SearchBy { ByName = 0, BySize = 1 };
    enum Comparison { Smaller = 0, Equal = 1, Bigger = 2 };
    static constexpr int kMaxKilobytes = 4194303;

    explicit QLSearchHandler(QWidget* parent = nullptr);

    void switchIn(bool forward) override;
    bool switchOut(bool) override { return true; }
    QWidget* selfView() override { return this; }

    void enableOrDisableOnSelectedRow();
    void controlTextDidChange();
    void performSearch();
    void selectAll(bool on);
    void performSave();
    void performStopSave();
    // The end of a save run (GUI thread).
    void doControl(int saved, bool disconnected);
    void setClock(SaveRun::Clock clock) { mClock = std::move(clock); }

    uint64_t totalSelectedListFileSize() const;
    bool hasSearched() const { return mSearched; }

    QButtonGroup* nameOrSize() const { return mNameOrSize; }
    QButtonGroup* smallOrEqualOrBig() const { return mSmallOrEqualOrBig; }
    QLineEdit* fileNameField() const { return mFileNameField; }
    QLineEdit* fileSizeField() const { return mFileSizeField; }
    QPushButton* searchButton() const { return mSearchBttn; }
    QTableView* searchedFileTable() const { return mSearchedFileTable; }
    FoundFilesModel* matchesModel() const { return mMatches; }
    QCheckBox* checkAllFilesButton() const { return mCheckAllFilesBttn; }
    QPushButton* saveButton() const { return mSaveBttn; }
    QPushButton* stopButton() const { return mStopSrchBttn; }
    QPushButton* closeButton() const { return mCloseBttn; }
    QPushButton* backButton() const { return mCloseBttn; }
    QProgressBar* progressIndicator() const { return mSavingProgressIndctr; }

private:
    QWidget* buildCriteria();
    void handleError();
    void enableControls(bool enable);
    void enableSearchFields(bool enable);
    void setTheSaveBttnEnabled();
    void installMatches(std::vector<FoundFileRow> matches, bool searched);
    void matchTicked(int row, bool on);
    void alert(const QString& title, const QString& message, bool hideBar);
    static QLDataHandler* dataHandler();

    QLabel* mTitleField = nullptr;
    QLabel* mTaglineField = nullptr;
    QButtonGroup* mNameOrSize = nullptr;
    QButtonGroup* mSmallOrEqualOrBig = nullptr;
    std::vector<QRadioButton*> mRadios; // name, size, smaller, equal, bigger
    QLineEdit* mFileNameField = nullptr;
    QLineEdit* mFileSizeField = nullptr;
    QPushButton* mSearchBttn = nullptr;
    QTableView* mSearchedFileTable = nullptr;
    FoundFilesModel* mMatches = nullptr;
    QCheckBox* mCheckAllFilesBttn = nullptr;
    QPushButton* mSaveBttn = nullptr;
    QPushButton* mStopSrchBttn = nullptr;
    QPushButton* mCloseBttn = nullptr;
    QProgressBar* mSavingProgressIndctr = nullptr;

    std::vector<FoundFileRow> mActiveSet; // the matches, in the order of the found files
    bool mSearched = false;               // a search's matches are shown
    std::shared_ptr<std::atomic<bool>> mStopSave = std::make_shared<std::atomic<bool>>(false);
    SaveRun::Clock mClock = SaveRun::now;
};

} // namespace ql
