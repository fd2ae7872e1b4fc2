// The search page.
#include "QLSearchHandler.h"

#include "Alerts.h"
#include "AppState.h"
#include "FixedTexts.h"
#include "FoundFilesModel.h"
#include "PageFrame.h"
#include "QLDataHandler.h"
#include "QLWhiteBox.h"
#include "Ui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ql {

// Filters the files found by the last scan by name part or size, lists the matches with check
// boxes and saves the ticked ones. switchIn resets the page, performSearch copies matching rows
// from the data handler into mActiveSet, and matchTicked and selectAll keep Save in step with the
// ticked total. performSave hands copies of the ticked rows to a SaveRun, whose end comes back
// through doControl. The application status ties these together: searching, select-all and saving
// go ahead only while it is idle, so it must return to idle before the controls are worked out
// again.
QLSearchHandler::QLSearchHandler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mSearchView"));
    const page::Header header = page::header(
        this, QStringLiteral("Search"),
        QStringLiteral("Find the files of the last scan by a part of their name or by their size, tick them "
                       "and save them."));
    mTitleField = header.title;
    mTaglineField = header.tagline;

    mMatches = new FoundFilesModel(this);
    // Ticks are refused unless the status is idle, so the selection can't change while a save run
    // is using it.
    mMatches->setTickGate([] { return AppState::shared().applicationStatus() == StatusIdle; });
    mSearchedFileTable = page::fileTable(mMatches, "mSearchedFileTable", this);
    mCheckAllFilesBttn = new QCheckBox(QStringLiteral("Select all"), this);
    mCheckAllFilesBttn->setObjectName(QStringLiteral("mCheckAllFilesBttn"));

    mSavingProgressIndctr = new QProgressBar(this);
    mSavingProgressIndctr->setObjectName(QStringLiteral("mSavingProgressIndctr"));
    mStopSrchBttn = page::button(QStringLiteral("Stop"), "mStopSrchBttn", this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(mSavingProgressIndctr, 1);
    bar->addWidget(mStopSrchBttn);

    mCloseBttn = page::button(QStringLiteral("Close"), "mCloseBttn", this);
    mSaveBttn = page::button(QStringLiteral("Save"), "mSaveBttn", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mCloseBttn);
    buttons->addStretch();
    buttons->addWidget(mSaveBttn);

    QVBoxLayout* layout = page::layout(this);
    layout->setSpacing(12);
    layout->addLayout(header.layout);
    layout->addWidget(buildCriteria());
    layout->addWidget(mSearchedFileTable, 1);
    layout->addWidget(mCheckAllFilesBttn);
    layout->addLayout(bar);
    layout->addLayout(buttons);
    page::style(this);

    // idClicked comes from user clicks and not from setChecked, so code that checks a radio button
    // itself must call enableOrDisableOnSelectedRow afterwards, as switchIn does.
    connect(mNameOrSize, &QButtonGroup::idClicked, this, &QLSearchHandler::enableOrDisableOnSelectedRow);
    connect(mFileNameField, &QLineEdit::textChanged, this, &QLSearchHandler::controlTextDidChange);
    connect(mFileSizeField, &QLineEdit::textChanged, this, &QLSearchHandler::controlTextDidChange);
    connect(mFileNameField, &QLineEdit::returnPressed, this, &QLSearchHandler::performSearch);
    connect(mFileSizeField, &QLineEdit::returnPressed, this, &QLSearchHandler::performSearch);
    connect(mSearchBttn, &QPushButton::clicked, this, &QLSearchHandler::performSearch);
    // Connected to clicked rather than toggled: matchTicked and performSearch call setChecked on
    // this box, and with toggled each such call would run selectAll and change the ticks.
    connect(mCheckAllFilesBttn, &QCheckBox::clicked, this, &QLSearchHandler::selectAll);
    connect(mSaveBttn, &QPushButton::clicked, this, &QLSearchHandler::performSave);
    connect(mStopSrchBttn, &QPushButton::clicked, this, &QLSearchHandler::performStopSave);
    connect(mMatches, &FoundFilesModel::ticked, this, &QLSearchHandler::matchTicked);

    mSavingProgressIndctr->hide();
    mStopSrchBttn->hide();
    mSaveBttn->setEnabled(false);
    mCheckAllFilesBttn->setEnabled(false);
    mSearchBttn->setEnabled(false);
}

QWidget* QLSearchHandler::buildCriteria() {
    QLWhiteBox* box = page::box("mCriteriaBox", this);
    auto radio = [this, box](const char* title, const char* name) {
        auto* button = new QRadioButton(QString::fromLatin1(title), box);
        button->setObjectName(QString::fromLatin1(name));
        // Kept in one list across both groups so that enableSearchFields can switch the five radio
        // buttons together.
        mRadios.push_back(button);
        return button;
    };
    // The radio buttons share one parent, so without two separate groups Qt would treat them as a
    // single exclusive set and choosing a comparison would uncheck "By size".
    mNameOrSize = new QButtonGroup(this);
    mNameOrSize->addButton(radio("By name", "mByName"), ByName);
    mNameOrSize->addButton(radio("By size", "mBySize"), BySize);
    mSmallOrEqualOrBig = new QButtonGroup(this);
    mSmallOrEqualOrBig->addButton(radio("Smaller than", "mSmaller"), Smaller);
    mSmallOrEqualOrBig->addButton(radio("Equal to", "mEqual"), Equal);
    mSmallOrEqualOrBig->addButton(radio("Bigger than", "mBigger"), Bigger);
    mNameOrSize->button(ByName)->setChecked(true);
    mSmallOrEqualOrBig->button(Bigger)->setChecked(true);

    mFileNameField = new QLineEdit(box);
    mFileNameField->setObjectName(QStringLiteral("mFileNameField"));
    mFileNameField->setPlaceholderText(QStringLiteral("A part of the file's name, such as JPG"));
    mFileSizeField = new QLineEdit(box);
    mFileSizeField->setObjectName(QStringLiteral("mFileSizeField"));
    // The validator limits what can be typed, but a field may still be empty, so
    // controlTextDidChange asks for acceptable input and performSearch checks the range again.
    mFileSizeField->setValidator(new QIntValidator(0, kMaxKilobytes, mFileSizeField));
    mFileSizeField->setPlaceholderText(QStringLiteral("0 to %1").arg(kMaxKilobytes));
    mSearchBttn = page::button(QStringLiteral("Search"), "mSearchBttn", box);

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->addWidget(mNameOrSize->button(ByName), 0, 0);
    grid->addWidget(mFileNameField, 0, 1, 1, 4);
    grid->addWidget(mNameOrSize->button(BySize), 1, 0);
    grid->addWidget(mFileSizeField, 1, 1);
    grid->addWidget(page::caption(QStringLiteral("KB"), box), 1, 2);
    auto* comparison = new QHBoxLayout;
    for (int id : {Smaller, Equal, Bigger})
        comparison->addWidget(mSmallOrEqualOrBig->button(id));
    grid->addLayout(comparison, 1, 3);
    grid->setColumnStretch(4, 1);
    grid->addWidget(mSearchBttn, 0, 5, 2, 1, Qt::AlignVCenter);
    return box;
}

QLDataHandler* QLSearchHandler::dataHandler() {
    return AppState::shared().dataHandlrObj();
}

uint64_t QLSearchHandler::totalSelectedListFileSize() const {
    return mMatches->ticks().total();
}

// ---- Entering ----

void QLSearchHandler::switchIn(bool) {
    ui::assertGuiThread();
    QLDataHandler* handler = dataHandler();
    // The page needs a selected volume, and unless the scan was a quick one that volume must still
    // be available; otherwise the page opens in its error state.
    if (!handler || handler->selectedVoumePath().empty() ||
        (handler->typeOfScan() != ScanQuick && !handler->isVolumeAvailable())) {
        handleError();
        return;
    }
    mCheckAllFilesBttn->setChecked(false);
    installMatches({}, false);
    mSavingProgressIndctr->hide();
    mStopSrchBttn->hide();
    // An earlier handleError or an ended save run may have left the radio buttons disabled, so
    // they are enabled again before the criteria are set up.
    mNameOrSize->button(ByName)->setEnabled(true);
    mNameOrSize->button(BySize)->setEnabled(true);
    mNameOrSize->button(ByName)->setChecked(true);
    mCheckAllFilesBttn->setEnabled(false);
    mCloseBttn->setEnabled(true);
    enableOrDisableOnSelectedRow();
    mSaveBttn->setEnabled(false);
    // Set after enableOrDisableOnSelectedRow because the text check in it returns early when the
    // status isn't idle and would leave the button as it was.
    mSearchBttn->setEnabled(false);
    mStopSave->store(false);
}

// Leaves the page empty with Close as its one enabled button. enableControls(false) also disables
// Close and shows the bar and Stop, as for a save run, so the last three lines must come after it
// to undo that part.
void QLSearchHandler::handleError() {
    mCheckAllFilesBttn->setEnabled(false);
    mSaveBttn->setEnabled(false);
    mSearchBttn->setEnabled(false);
    enableControls(false);
    enableSearchFields(false);
    installMatches({}, false);
    alert(QString::fromLatin1(texts::kDeviceNotFound), QString::fromLatin1(texts::kSelectVolume), false);
    mCloseBttn->setEnabled(true);
    mStopSrchBttn->hide();
    mSavingProgressIndctr->hide();
}

void QLSearchHandler::enableSearchFields(bool enable) {
    for (QRadioButton* radio : mRadios)
        radio->setEnabled(enable);
    mFileNameField->setEnabled(enable);
    mFileSizeField->setEnabled(enable);
}

// Check-all, Save, Close and Search; the bar and Stop shown while they are not.
void QLSearchHandler::enableControls(bool enable) {
    for (QWidget* control : {static_cast<QWidget*>(mCheckAllFilesBttn), static_cast<QWidget*>(mSaveBttn),
                             static_cast<QWidget*>(mCloseBttn), static_cast<QWidget*>(mSearchBttn)})
        control->setEnabled(enable);
    // The bar and Stop are the reverse of the other controls: passing false at the start of a save
    // shows them, passing true at its end hides them.
    mSavingProgressIndctr->setVisible(!enable);
    mStopSrchBttn->setVisible(!enable);
}

// ---- Criteria ----

void QLSearchHandler::enableOrDisableOnSelectedRow() {
    const bool byName = mNameOrSize->checkedId() == ByName;
    for (int id : {Smaller, Equal, Bigger})
        mSmallOrEqualOrBig->button(id)->setEnabled(!byName);
    mFileNameField->setEnabled(byName);
    mFileSizeField->setEnabled(!byName);
    // Choosing by name empties both fields. Choosing by size empties the name, keeps a typed size
    // and puts the comparison back to "Bigger than".
    if (byName) {
        mFileNameField->clear();
        mFileSizeField->clear();
        mFileNameField->setFocus();
    } else {
        mSmallOrEqualOrBig->button(Bigger)->setChecked(true);
        mFileNameField->clear();
        mFileSizeField->setFocus();
    }
    // Clearing a field that is already empty emits no textChanged, so Search is updated here
    // explicitly.
    controlTextDidChange();
}

void QLSearchHandler::controlTextDidChange() {
    // Outside idle the button keeps its state; otherwise a text change during a save run could
    // enable Search again.
    if (AppState::shared().applicationStatus() != StatusIdle) return;
    if (mNameOrSize->checkedId() == ByName)
        mSearchBttn->setEnabled(!mFileNameField->text().isEmpty());
    else
        mSearchBttn->setEnabled(mFileSizeField->hasAcceptableInput());
}

// ---- Searching ----

void QLSearchHandler::installMatches(std::vector<FoundFileRow> matches, bool searched) {
    // The model is given the address of mActiveSet, or null when no search has been made, and the
    // new rows are moved in by the callback. The callback holds matches by reference, so it must
    // run before installRows returns.
    mMatches->installRows(searched ? &mActiveSet : nullptr,
                          [this, &matches] { mActiveSet = std::move(matches); });
    mSearched = searched;
}

// Builds one test from the chosen criterion, runs it over the found files and installs copies of
// the rows that pass. Enter in a field leads here as well as the button, so the input is checked
// again even though Search is disabled for bad input.
void QLSearchHandler::performSearch() {
    QLDataHandler* handler = dataHandler();
    if (!handler || AppState::shared().applicationStatus() != StatusIdle) return;
    mSaveBttn->setEnabled(false);
    mCheckAllFilesBttn->setEnabled(false);
    mCheckAllFilesBttn->setChecked(false);

    const std::vector<FoundFileRow>& found = handler->recoveredArray();
    std::function<bool(const FoundFileRow&)> matches;
    if (mNameOrSize->checkedId() == ByName) {
        const QString wanted = mFileNameField->text().toUpper();
        if (wanted.isEmpty()) {
            if (mSearched) installMatches({}, false); // the earlier search is discarded, no alert
            return;
        }
        matches = [wanted](const FoundFileRow& row) {
            const QString path = row.displayText();
            // Only the part after the last slash is compared, in upper case on both sides. For
            // "/DCIM/img_1.jpg" the last slash is at 5, so "IMG_1.JPG" is tested: "jpg" matches
            // and "dcim" doesn't. Without a slash lastIndexOf gives -1 and the whole text is used.
            return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUpper().contains(wanted);
        };
    } else {
        bool ok = false;
        const qlonglong kilobytes = mFileSizeField->text().toLongLong(&ok);
        if (!ok || kilobytes < 0 || kilobytes > kMaxKilobytes) {
            alert(QStringLiteral("Invalid size"),
                  QStringLiteral("Enter a whole number of kilobytes from 0 to %1.").arg(kMaxKilobytes),
                  false);
            return;
        }
        // Widened to 64 bits before multiplying so that large sizes can't overflow. Sizes compare
        // in exact bytes: 3 KB becomes 3072, so "Equal to" misses a file of 3000 bytes, which
        // "Smaller than" finds. "Smaller than" 0 matches nothing.
        const uint64_t bytes = uint64_t(kilobytes) * 1024;
        const int comparison = mSmallOrEqualOrBig->checkedId();
        // The limit and comparison are captured by value, so the test depends on neither the
        // widgets nor this block's locals, which are gone when it runs.
        matches = [bytes, comparison](const FoundFileRow& row) {
            const uint64_t size = row.size;
            switch (comparison) {
            case Smaller:
                return size < bytes;
            case Equal:
                return size == bytes;
            case Bigger:
                return size > bytes;
            default:
                return false;
            }
        };
    }
    // The loop doesn't move the bar; it goes from 0 to full afterwards. With no found files the
    // range is 0 to 0, which Qt draws as a busy bar until the alert's callback hides it.
    mSavingProgressIndctr->setRange(0, int(found.size()));
    mSavingProgressIndctr->setValue(0);
    mSavingProgressIndctr->show();
    std::vector<FoundFileRow> hits;
    for (const FoundFileRow& row : found)
        if (matches(row)) hits.push_back(row);
    mSavingProgressIndctr->setValue(int(found.size()));
    // Counted before the move below, which gives the rows away.
    const int count = int(hits.size());
    installMatches(std::move(hits), true);
    mSearchedFileTable->setFocus();
    if (count > 0) mSearchedFileTable->selectRow(0);
    mSaveBttn->setEnabled(false);
    mCheckAllFilesBttn->setEnabled(true);
    alert(QStringLiteral("Search Completed"), QStringLiteral("%1 file(s) found.").arg(count), true);
}

// ---- Ticks ----

void QLSearchHandler::matchTicked(int, bool on) {
    // Select all becomes checked once the last unticked match is ticked, and a single untick
    // clears it. setChecked emits no clicked, so the other ticks stay as they are.
    if (on) {
        if (mMatches->ticks().allTicked()) mCheckAllFilesBttn->setChecked(true);
    } else {
        mCheckAllFilesBttn->setChecked(false);
    }
    setTheSaveBttnEnabled();
}

void QLSearchHandler::selectAll(bool on) {
    if (AppState::shared().applicationStatus() != StatusIdle) {
        // The box has already changed by the time clicked arrives, so a refused click is turned
        // back by hand.
        mCheckAllFilesBttn->setChecked(!on);
        return;
    }
    mMatches->selectAll(on);
    setTheSaveBttnEnabled();
}

// Goes by bytes, not by the number of ticks: two ticked files of 0 bytes leave Save disabled, and
// adding one of 512 bytes enables it.
void QLSearchHandler::setTheSaveBttnEnabled() {
    mSaveBttn->setEnabled(!mActiveSet.empty() && totalSelectedListFileSize() != 0);
}

// ---- Saving ----

void QLSearchHandler::performSave() {
    ui::assertGuiThread();
    AppState& state = AppState::shared();
    QLDataHandler* handler = dataHandler();
    if (!handler || state.applicationStatus() != StatusIdle) return; // one run at a time
    // Asked before any state changes, so a refusal leaves the page and the status as they were.
    if (!SaveRun::fits(*handler, totalSelectedListFileSize(), this)) return;
    std::vector<FoundFileRow> rows;
    // Ticks are row numbers into mActiveSet; a number past its end is skipped. The rows are
    // copied, so the run has its own list.
    for (size_t row : mMatches->ticks().order())
        if (row < mActiveSet.size()) rows.push_back(mActiveSet[row]);
    if (rows.empty()) return;

    // Set before the run starts, because this status is what blocks ticks, searches, select-all
    // and a second save while it lasts.
    state.setApplicationStatusTo(StatusSaving);
    enableControls(false);
    enableSearchFields(false);
    mSavingProgressIndctr->setRange(0, int(rows.size()));
    mSavingProgressIndctr->setValue(0);
    // Clears a Stop left from an earlier run, which would otherwise still be set when this one
    // begins.
    mStopSave->store(false);

    const std::string base = handler->savingLocationPath();
    QPointer<QLSearchHandler> self(this);
    SaveRunEvents events;
    events.progress = [self](int number) { self->mSavingProgressIndctr->setValue(number); };
    events.ended = [self, handler, base](int saved, int, bool disconnected) {
        // The saving location is put back to its value from before the run, so the next save
        // starts from the same base folder.
        handler->setSavingLocationPath(base);
        self->mSavingProgressIndctr->setValue(self->mSavingProgressIndctr->maximum());
        self->doControl(saved, disconnected);
    };
    SaveRun::start(*handler, std::move(rows), base, mClock, mStopSave, std::move(events),
                   QPointer<QObject>(this));
}

// Only raises the flag shared with the run. The controls come back when the run reports its end
// through doControl.
void QLSearchHandler::performStopSave() {
    mStopSave->store(true);
}

void QLSearchHandler::doControl(int saved, bool disconnected) {
    ui::assertGuiThread();
    AppState& state = AppState::shared();
    const QString message = QStringLiteral("%1 file(s) saved.").arg(saved);
    // A disconnection counts whether the run reported it or the application status already shows
    // it.
    if (!disconnected && state.applicationStatus() != StatusDisconnected) {
        // Must come before controlTextDidChange below, which does nothing unless the status is
        // idle.
        state.setApplicationStatusTo(StatusIdle);
        mNameOrSize->button(ByName)->setEnabled(true);
        mNameOrSize->button(BySize)->setEnabled(true);
        const bool byName = mNameOrSize->checkedId() == ByName;
        mFileNameField->setEnabled(byName);
        mFileSizeField->setEnabled(!byName);
        for (int id : {Smaller, Equal, Bigger})
            mSmallOrEqualOrBig->button(id)->setEnabled(!byName);
        enableControls(true);
        mSaveBttn->setEnabled(false);
        // enableControls(true) enables Save and Search regardless of ticks and text, so both are
        // worked out again from the current total and criteria.
        setTheSaveBttnEnabled();
        controlTextDidChange();
        alert(QStringLiteral("Save Completed"), message, false);
        return;
    }
    if (QLDataHandler* handler = dataHandler()) handler->setTheSelectedVolume(std::string());
    // After a disconnection only Close is enabled again; the criteria, Search and Save stay
    // disabled until the page is entered anew.
    mCloseBttn->setEnabled(true);
    mSavingProgressIndctr->hide();
    mStopSrchBttn->hide();
    alert(QStringLiteral("Device Disconnected"), message, false);
}

void QLSearchHandler::alert(const QString& title, const QString& message, bool hideBar) {
    Alert a;
    a.title = title;
    a.message = message;
    // The icon follows from the exact title text, so rewording either title here or at its caller
    // turns the information icon into the critical one.
    a.icon = title == QLatin1String("Search Completed") || title == QLatin1String("Save Completed")
                 ? QMessageBox::Information
                 : QMessageBox::Critical;
    // The callback holds a guarded pointer because the bar may be gone by the time the alert is
    // closed.
    QPointer<QProgressBar> bar(mSavingProgressIndctr);
    Alerts::show(this, a, [bar, hideBar](int) {
        if (hideBar && bar) bar->hide();
    });
}

} // namespace ql
