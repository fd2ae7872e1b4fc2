// The scan progress and results page.
//
// Implementation notes:
// - The worker gets value copies of what it needs and QPointers to the five controls the data handler
//   updates (through the GUI thread); it touches no widget itself.
// - updateControls is queued with the scan's generation: a hand-over from an earlier scan never installs
//   rows into a page that has started another one.
// - Enabling Browse, select-all, Search and Save follows every reset of the list, never a row count.
// - The worker builds the tree from the rows the scan left waiting, before the hand-over; updateControls
//   installs the rows and the tree together (and builds the tree itself should the two ever differ).
// - A save run gets value copies of the ticked rows; the status and the controls change here first.
#include "QLScanner.h"

#include "Alerts.h"
#include "AppState.h"
#include "ElidedLabel.h"
#include "FixedTexts.h"
#include "FoundFilesModel.h"
#include "InformationTabs.h"
#include "Launcher.h"
#include "PageFrame.h"
#include "QLDataHandler.h"
#include "QLWhiteBox.h"
#include "ResultTree.h"
#include "ResultTreeModel.h"
#include "Ui.h"
#include "Workers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace ql {

namespace {

// Runs a scan on a worker, shows its results as a list and as a tree, and saves the ticked files.
// A forward switchIn clears the old rows, sets the status to scanning and starts the worker, whose
// hand-over reaches updateControls on the GUI thread; that installs the rows and returns the
// status to idle unless the device is gone. performSave then moves the page to saving until
// hideprogress ends the run. The application status ties this together, since ticks, previews and
// saves wait for idle. The same progress rows serve scanning and saving under changed captions.
const char kBlank[] = " ";

QString blank() {
    return QString::fromLatin1(kBlank);
}

QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// ScanNormal has no case of its own and gets the plain name, as any unknown type does.
QString scanName(int type) {
    switch (type) {
    case ScanQuick:
        return QStringLiteral("Quick scan");
    case ScanDeep:
        return QStringLiteral("Deep scan");
    case ScanPhysical:
        return QStringLiteral("Deep scan of the whole disk");
    default:
        return QStringLiteral("Scan");
    }
}

} // namespace

QLScanner::QLScanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mScanView"));
    const page::Header header = page::header(this, QStringLiteral("Scan"), QString());
    mTitleField = header.title;
    mTaglineField = header.tagline;

    mHomeButton = page::button(QStringLiteral("Home"), "mHomeButton", this);
    mBackButton = page::button(QStringLiteral("Back"), "mBackButton", this);
    mBrowseButton = page::button(QStringLiteral("Browse"), "mBrowseButton", this);
    mBrowseButton->setToolTip(QStringLiteral("Show the save folder in the file manager"));
    mSearchButton = page::button(QStringLiteral("Search"), "mSearchButton", this);
    mSaveButton = page::button(QStringLiteral("Save"), "mSaveButton", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mHomeButton);
    buttons->addWidget(mBackButton);
    buttons->addStretch();
    buttons->addWidget(mBrowseButton);
    buttons->addWidget(mSearchButton);
    buttons->addWidget(mSaveButton);

    QVBoxLayout* layout = page::layout(this);
    layout->setSpacing(14);
    layout->addLayout(header.layout);
    layout->addWidget(buildProgress());
    layout->addWidget(buildFiles(), 1);
    layout->addLayout(buttons);
    page::style(this, QStringLiteral("QLabel#mInformationField { color: #5a6b7d; }"));

    connect(mPauseButton, &QPushButton::clicked, this, &QLScanner::pauseOrResumeScan);
    connect(mStopButton, &QPushButton::clicked, this, &QLScanner::performStopScan);
    // clicked comes from the user's action and not from setChecked, so the code below can set the
    // box to match the ticks without starting another select-all.
    connect(mSelectAllButton, &QCheckBox::clicked, this, &QLScanner::selectAllRecoverdFiles);
    connect(mBrowseButton, &QPushButton::clicked, this, &QLScanner::performBrowse);
    connect(mSaveButton, &QPushButton::clicked, this, &QLScanner::performSave);
    connect(mStopSaveBttn, &QPushButton::clicked, this, &QLScanner::performStopSave);
    connect(mListModel, &FoundFilesModel::ticked, this, &QLScanner::listTicked);
    connect(mTreeModel, &ResultTreeModel::ticked, this, &QLScanner::treeTicked);
    // The gate reads the status at each call instead of keeping a copy, so ticking stops when a
    // scan or save begins and works again when the status returns to idle.
    const auto idle = [] { return AppState::shared().applicationStatus() == StatusIdle; };
    mListModel->setTickGate(idle);
    mTreeModel->setTickGate(idle);
    // Connected after the tabs are filled, because adding the first tab already changes the
    // current index and would call the handler on a half-built page.
    connect(mTreeOrListTabView, &QTabWidget::currentChanged, this, &QLScanner::treeOrListTabChanged);
    connect(mInformationTab, &QTabWidget::currentChanged, this, &QLScanner::showPreview);
    // setModel gives a view a new selection model, so these two connections last only while the
    // views keep their models. New results are therefore installed into the existing models.
    connect(mListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QLScanner::selectionChanged);
    connect(mTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QLScanner::selectionChanged);

    for (QWidget* control : {static_cast<QWidget*>(mSaveButton), static_cast<QWidget*>(mBrowseButton),
                             static_cast<QWidget*>(mSearchButton), static_cast<QWidget*>(mSelectAllButton)})
        control->setEnabled(false);
    showRunning(false);
    // showRunning does not cover this button; it is shown by enterSaveMode and hidden again by
    // hideprogress.
    mStopSaveBttn->hide();
}

// The captions that change are kept as members, because setLabelsForScanType and enterSaveMode
// rewrite them; the fixed ones, such as the drive type, are made in place in the grid.
QWidget* QLScanner::buildProgress() {
    QLWhiteBox* box = page::box("mProgressBox", this);

    auto value = [box](const char* name) {
        auto* field = new ElidedLabel(box);
        field->setObjectName(QString::fromLatin1(name));
        field->setText(blank());
        return field;
    };
    auto label = [box](const char* name, const char* caption) {
        QLabel* field = page::caption(QString::fromLatin1(caption), box);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    mDriveTypeField = value("mDriveTypeField");
    mFileFoundField = value("mFileFoundField");
    mScannigOrClusterField = label("mScannigOrClusterField", "Scanning in Directory:");
    mBootSectorField = value("mBootSectorField");
    mFoundOrScanField = label("mFoundOrScanField", "Found:");
    mFileFound = value("mFileFound");
    mTimeLeftOrFailedField = label("mTimeLeftOrFailedField", "Time Left:");
    mTimeLeftField = value("mTimeLeftField");

    mProgressIndicator = new QProgressBar(box);
    mProgressIndicator->setObjectName(QStringLiteral("mProgressIndicator"));
    mProgressIndicator->setTextVisible(true);
    mPauseButton = page::button(QStringLiteral("Pause"), "mPauseButton", box);
    mStopButton = page::button(QStringLiteral("Stop"), "mStopButton", box);
    mStopSaveBttn = page::button(QStringLiteral("Stop"), "mStopSaveBttn", box);
    mStopSaveBttn->setToolTip(QStringLiteral("Stop saving after the file being saved"));
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(mProgressIndicator, 1);
    bar->addWidget(mPauseButton);
    bar->addWidget(mStopButton);
    bar->addWidget(mStopSaveBttn);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(page::caption(QStringLiteral("Drive type:"), box), 0, 0);
    grid->addWidget(mDriveTypeField, 0, 1);
    grid->addWidget(page::caption(QStringLiteral("Files found:"), box), 0, 2);
    grid->addWidget(mFileFoundField, 0, 3);
    // The bar and its buttons span the four columns, while the long values below take the three
    // right of their caption, so paths get the full width of the box.
    grid->addLayout(bar, 1, 0, 1, 4);
    grid->addWidget(mScannigOrClusterField, 2, 0);
    grid->addWidget(mBootSectorField, 2, 1, 1, 3);
    grid->addWidget(mFoundOrScanField, 3, 0);
    grid->addWidget(mFileFound, 3, 1, 1, 3);
    grid->addWidget(mTimeLeftOrFailedField, 4, 0);
    grid->addWidget(mTimeLeftField, 4, 1, 1, 3);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    boxLayout->addLayout(grid);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // the files take the room
    return box;
}

QWidget* QLScanner::buildFiles() {
    mListModel = new FoundFilesModel(this);
    mListView = page::fileTable(mListModel, "mListView", this);

    mTreeOrListTabView = new QTabWidget(this);
    mTreeOrListTabView->setObjectName(QStringLiteral("mTreeOrListTabView"));
    // The order of the tabs is relied on elsewhere: treeTabSelected and performSave take index 0
    // as the list and 1 as the tree.
    mTreeOrListTabView->addTab(mListView, QStringLiteral("List"));
    mTreeModel = new ResultTreeModel(this);
    mTreeView = new QTreeView(this);
    mTreeView->setObjectName(QStringLiteral("mTreeView"));
    mTreeView->setModel(mTreeModel);
    // With one selected item at most, currentRow can take the first selected index as the current
    // file.
    mTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    mTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTreeView->setTextElideMode(Qt::ElideMiddle);
    mTreeView->setUniformRowHeights(true); // large trees scroll without measuring every row
    mTreeView->header()->setStretchLastSection(true);
    mTreeOrListTabView->addTab(mTreeView, QStringLiteral("Tree"));
    mSelectAllButton = new QCheckBox(QStringLiteral("Select all"), this);
    mSelectAllButton->setObjectName(QStringLiteral("mSelectAllButton"));

    auto* files = new QWidget(this);
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(6);
    filesLayout->addWidget(mTreeOrListTabView, 1);
    filesLayout->addWidget(mSelectAllButton);
    // The divider stays between 200 and 400 from the left, however it is dragged or the window sized.
    files->setMinimumWidth(kSplitMinimum);
    files->setMaximumWidth(kSplitMaximum);

    QLWhiteBox* information = page::box("mInformationBox", this);
    mInformationTab = new InformationTabs(information);
    auto* informationLayout = new QVBoxLayout(information);
    informationLayout->setContentsMargins(8, 8, 8, 8);
    informationLayout->addWidget(mInformationTab);

    mSplitView = new QSplitter(Qt::Horizontal, this);
    mSplitView->setObjectName(QStringLiteral("mSplitView"));
    mSplitView->setChildrenCollapsible(false);
    mSplitView->addWidget(files);
    mSplitView->addWidget(information);
    // With factors 0 and 1, extra width goes to the information side when the window grows.
    mSplitView->setStretchFactor(0, 0);
    mSplitView->setStretchFactor(1, 1);
    mSplitView->setSizes({kSplitMaximum, kSplitMaximum});
    return mSplitView;
}

QLDataHandler* QLScanner::dataHandler() {
    return AppState::shared().dataHandlrObj();
}

uint64_t QLScanner::totalSelectedListFileSize() const {
    return mListModel->ticks().total();
}

uint64_t QLScanner::totalSelectedTreeFileSize() const {
    return mTreeModel->ticks().total();
}

bool QLScanner::treeTabSelected() const {
    return mTreeOrListTabView->currentIndex() == 1;
}

// ---- Entering ----

void QLScanner::resetForScan() {
    // If the tree was showing, this calls treeOrListTabChanged at once, while the rows of the
    // earlier scan are still installed; switchIn clears them afterwards.
    mTreeOrListTabView->setCurrentIndex(0);
    for (QLabel* field : {mBootSectorField, mFileFoundField, mTimeLeftField, mFileFound})
        field->setText(blank());
    // setLabelsForScanType shows the other time-left and found widgets again but not this value,
    // so it has to be shown here, after updateControls hid it. A normal scan hides it once more.
    mTimeLeftField->show();
    mSelectAllList = false;
    mSelectAllTree = false;
    mInformationTab->reset();
    mTimeLeftOrFailedField->setText(QStringLiteral("Time Left:"));
    // 0 stands for running and 1 for paused, the same values pauseOrResumeScan passes to the
    // handler.
    mPauseTag = 0;
    mPauseButton->setText(QStringLiteral("Pause"));
}

void QLScanner::setLabelsForScanType(int type) {
    // Both rows may have been hidden by showPositionRows at the end of the last scan, so they are
    // shown before the type is looked at.
    mScannigOrClusterField->show();
    mBootSectorField->show();
    switch (type) {
    case ScanNormal:
        // A directory walk: the folder it is in; no found file or time-left row.
        for (QWidget* w :
             {static_cast<QWidget*>(mTimeLeftOrFailedField), static_cast<QWidget*>(mFoundOrScanField),
              static_cast<QWidget*>(mFileFound), static_cast<QWidget*>(mTimeLeftField)})
            w->hide();
        mScannigOrClusterField->setText(QStringLiteral("Scanning in Directory:"));
        break;
    case ScanQuick:
        // The second row changes its meaning with the type: a quick scan shows a cluster number
        // and the directory, a deep one a sector number and what was found.
        mScannigOrClusterField->setText(QStringLiteral("Scan Cluster No:"));
        mFoundOrScanField->setText(QStringLiteral("Scanning in Directory:"));
        break;
    case ScanDeep:
    case ScanPhysical:
        mScannigOrClusterField->setText(QStringLiteral("Scan Sector No:"));
        mFoundOrScanField->setText(QStringLiteral("Found:"));
        break;
    default:
        break;
    }
    // Undoes the hiding left by an earlier normal scan or by the end of the last run. Without it a
    // deep scan after a normal one would run with its found row hidden.
    if (type != ScanNormal)
        for (QWidget* w : {static_cast<QWidget*>(mFileFound), static_cast<QWidget*>(mTimeLeftOrFailedField),
                           static_cast<QWidget*>(mFoundOrScanField)})
            w->show();
}

void QLScanner::clearFoundFiles() {
    QLDataHandler* handler = dataHandler();
    mTreeModel->installTree(nullptr, nullptr); // before the rows it points into go
    if (!handler) {
        mListModel->installRows(nullptr);
        return;
    }
    // The handler's rows are emptied by the callback and not directly here, which leaves it to the
    // model to change them as part of its own reset.
    mListModel->installRows(&handler->recoveredArray(), [handler] { handler->clearRecoveredArray(); });
    afterListReset();
}

bool QLScanner::selectionPresent(QLDataHandler& handler, int type) const {
    // An empty selection is refused for every type. A quick scan needs no more than that; for the
    // other types the handler must also report the volume as available.
    if (handler.selectedVoumePath().empty()) return false;
    return type == ScanQuick || handler.isVolumeAvailable();
}

void QLScanner::switchIn(bool forward) {
    ui::assertGuiThread();
    QLDataHandler* handler = dataHandler();
    AppState& state = AppState::shared();
    // Coming back from the search page keeps the rows, the ticks and the status. Only after a
    // disconnection is the list emptied and its controls switched off, with Home and Back enabled
    // so the user can leave.
    if (!forward) {
        if (state.applicationStatus() == StatusDisconnected) {
            enableControls(true);
            for (QWidget* control :
                 {static_cast<QWidget*>(mBrowseButton), static_cast<QWidget*>(mSelectAllButton),
                  static_cast<QWidget*>(mSearchButton), static_cast<QWidget*>(mSaveButton)})
                control->setEnabled(false);
            mSelectAllButton->setChecked(false);
            mSelectAllList = false;
            mSelectAllTree = false;
            clearFoundFiles();
        }
        // Save is worked out again from the ticks of the visible view, so after the clearing above
        // it also goes by the emptied models.
        enableOrDisableSave();
        return;
    }

    resetForScan();
    // Without a handler the page is laid out as for a normal scan, and the check further down then
    // ends the entry with an alert.
    const int type = handler ? handler->typeOfScan() : ScanNormal;
    setLabelsForScanType(type);
    mDriveTypeField->setText(handler ? text(handler->driveType()) : QString());
    mFileFoundField->setText(QStringLiteral("0"));
    for (QWidget* control : {static_cast<QWidget*>(mSaveButton), static_cast<QWidget*>(mBrowseButton),
                             static_cast<QWidget*>(mSelectAllButton), static_cast<QWidget*>(mSearchButton)})
        control->setEnabled(false);
    mSelectAllButton->setChecked(false);
    ++mGeneration; // an earlier scan's end is not this page's any more
    clearFoundFiles();
    if (handler) handler->clearPreviews();

    // This comes before the status is changed and before Home and Back are disabled, so a scan
    // that cannot start leaves both as they were and the user can go back to choose again.
    if (!handler || !selectionPresent(*handler, type)) {
        showRunning(false);
        showPositionRows(false);
        showHeading(Phase::NotStarted);
        pathAlertPanelWithString(QString::fromLatin1(texts::kDeviceNotFound),
                                 QString::fromLatin1(texts::kSelectVolume));
        enableOrDisableSave();
        return;
    }
    // Home and Back stay disabled until updateControls, so the user cannot leave by them while the
    // worker is filling the controls.
    enableControls(false);
    // Set before the worker starts, so the tick gate and the preview already see a scan when its
    // first results can arrive.
    state.setApplicationStatusTo(StatusScanning);
    showRunning(true);
    // The range has to be set for each scan, because a save run before it left the number of saved
    // files as the maximum.
    mProgressIndicator->setRange(0, 100);
    mProgressIndicator->setValue(0);
    showHeading(Phase::Running);
    startScanThread(*handler);
    enableOrDisableSave();
}

void QLScanner::startScanThread(QLDataHandler& handler) {
    // The number is copied for the worker. mGeneration itself is read again only on the GUI
    // thread, when the result comes back.
    const uint64_t generation = mGeneration;
    const ScanControls controls{mProgressIndicator, mFileFoundField, mBootSectorField, mFileFound,
                                mTimeLeftField};
    QPointer<QLScanner> self(this);
    QLDataHandler* h = &handler;
    Workers::start([self, h, controls, generation] {
        // The tree is built after performScan returns, so it covers the rows that the whole scan
        // left waiting.
        h->performScan(controls);
        // The root is named by the drive model for a physical scan and by the volume path
        // otherwise; updateControls uses the same rule when it has to build the tree itself.
        const std::string rootName =
            h->typeOfScan() == ScanPhysical ? h->selectedDriveModel() : h->selectedVoumePath();
        std::shared_ptr<ResultTree> tree;
        // The rows are lent by reference for the length of the callback, so the tree is made
        // inside it and only the shared pointer leaves.
        h->withPendingRows(
            [&](const std::vector<FoundFileRow>& rows) { tree = ResultTree::createTree(rootName, rows); });
        ui::runOnGui([self, generation, tree] {
            // Both tests run on the GUI thread, so the page cannot be destroyed between the test
            // and the use. If scan 3 reports back when mGeneration is already 4, its tree is
            // dropped and the page is left alone.
            if (!self || self->mGeneration != generation) return;
            self->mBuiltTree = tree;
            self->updateControls();
        });
    });
}

// ---- The end of a scan ----

void QLScanner::updateControls() {
    ui::assertGuiThread();
    AppState& state = AppState::shared();
    QLDataHandler* handler = dataHandler();
    // Kept in a local because the rows, the heading and the alert below all have to tell the same
    // ending.
    const bool disconnected = state.applicationStatus() == StatusDisconnected;
    if (disconnected) {
        // With an empty selection selectionPresent fails, so no new scan starts until a volume is
        // chosen again. The status stays disconnected, which also keeps the list's controls off in
        // afterListReset.
        if (handler) handler->setTheSelectedVolume(std::string());
    } else {
        // Idle has to be set before the rows go in: afterListReset enables the controls only when
        // idle, and the row selected below gets its preview only then.
        state.setApplicationStatusTo(StatusIdle);
    }
    if (handler) {
        // The old tree goes first, since it refers to rows of the array that the next statement
        // replaces.
        mTreeModel->installTree(nullptr, nullptr);
        mListModel->installRows(&handler->recoveredArray(), [handler] { handler->adoptPendingRows(); });
        // Moving the tree out leaves the member null, so a later call cannot install this tree a
        // second time. A tree of 120 files beside an array of 118 rows would not match it, and the
        // tree is then rebuilt from the array.
        std::shared_ptr<ResultTree> tree = std::move(mBuiltTree);
        if (!tree || tree->files() != handler->recoveredArray().size())
            tree =
                ResultTree::createTree(handler->typeOfScan() == ScanPhysical ? handler->selectedDriveModel()
                                                                             : handler->selectedVoumePath(),
                                       handler->recoveredArray());
        installTree(std::move(tree));
        afterListReset();
    }
    const int found = mListModel->rowCount();
    mListView->setFocus();
    // Selecting a row runs selectionChanged and so fills the information side. With nothing found
    // there is no row to select, and showPreview would return early anyway.
    if (found > 0) mListView->selectRow(0);
    enableControls(true);
    showRunning(false);
    mTimeLeftField->hide();
    for (QLabel* field : {mFileFound, mBootSectorField, mTimeLeftField})
        field->setText(blank());
    // Rows without values are not left standing; the list is what was found, whatever the scan's own
    // count said last.
    showPositionRows(false);
    mFileFoundField->setText(QString::number(found));
    // Comes after the rows are installed, because the closing line depends on whether the list has
    // any.
    showHeading(disconnected ? Phase::Disconnected : Phase::Ended);

    Alert alert;
    alert.title =
        disconnected ? QString::fromLatin1(texts::kDeviceDisconnected) : QStringLiteral("Scan Completed");
    alert.message = QStringLiteral("%1 file(s) found.").arg(found);
    alert.icon = disconnected ? QMessageBox::Warning : QMessageBox::Information;
    // The alert comes after the page has been brought to its final state, so what stands behind it
    // already shows the result.
    Alerts::show(this, alert);
    if (found > 0) mSaveButton->setEnabled(totalSelectedListFileSize() != 0);
}

void QLScanner::afterListReset() {
    // Both conditions count: five rows with the status idle switch the controls on, while the same
    // rows after a disconnection, or an empty list, leave them off.
    const bool serve = mListModel->rowCount() > 0 && AppState::shared().applicationStatus() == StatusIdle;
    for (QWidget* control : {static_cast<QWidget*>(mBrowseButton), static_cast<QWidget*>(mSelectAllButton),
                             static_cast<QWidget*>(mSearchButton)})
        control->setEnabled(serve);
    if (serve) enableOrDisableSave();
}

// ---- Pause, resume, stop ----

void QLScanner::pauseOrResumeScan() {
    QLDataHandler* handler = dataHandler();
    // The caption names what the next click does, so it reads Resume while paused. The tag, the
    // caption and the handler's value change together to stay in step.
    if (mPauseTag == 0) {
        mPauseTag = 1;
        mPauseButton->setText(QStringLiteral("Resume"));
        if (handler) handler->pauseOrResumeOnValue(1);
        showHeading(Phase::Paused);
    } else {
        mPauseTag = 0;
        mPauseButton->setText(QStringLiteral("Pause"));
        if (handler) handler->pauseOrResumeOnValue(0);
        showHeading(Phase::Running);
    }
}

void QLScanner::performStopScan() {
    // A paused scan is put back to its running look first, so neither the tag nor the caption
    // Resume is left over.
    if (mPauseTag != 0) {
        mPauseTag = 0;
        mPauseButton->setText(QStringLiteral("Pause"));
        showHeading(Phase::Running);
    }
    if (QLDataHandler* handler = dataHandler()) handler->stopScan();
    // The buttons vanish at once and Stop cannot be clicked twice. The status stays scanning, with
    // Home and Back disabled, until the worker hands over and updateControls runs.
    showRunning(false);
}

// The bar is also used for saving, without Pause and Stop; enterSaveMode therefore shows it by
// itself and not through this method.
void QLScanner::showRunning(bool running) {
    for (QWidget* w : {static_cast<QWidget*>(mStopButton), static_cast<QWidget*>(mPauseButton),
                       static_cast<QWidget*>(mProgressIndicator)})
        w->setVisible(running);
}

void QLScanner::showHeading(Phase phase) {
    QLDataHandler* handler = dataHandler();
    const int type = handler ? handler->typeOfScan() : ScanNormal;
    QString title;
    QString tagline;
    // What is scanned is named by its drive model for a physical scan and by its mount path
    // otherwise; without a handler the name is empty.
    const std::string what = !handler               ? std::string()
                             : type == ScanPhysical ? handler->selectedDriveModel()
                                                    : handler->selectedVoumePath();
    switch (phase) {
    case Phase::Running:
        title = QStringLiteral("Scanning");
        tagline = QStringLiteral("%1 of %2. Nothing is written to it.").arg(scanName(type), text(what));
        break;
    case Phase::Paused:
        title = QStringLiteral("Paused");
        tagline = QStringLiteral("%1 of %2, paused. Resume goes on where it stopped.")
                      .arg(scanName(type), text(what));
        break;
    case Phase::NotStarted:
        title = QStringLiteral("Scan");
        tagline =
            QStringLiteral("The scan did not start: the volume is not there. Go back and choose it again.");
        break;
    case Phase::Disconnected:
        title = QStringLiteral("Device Disconnected");
        tagline =
            QStringLiteral("The volume went away during the scan. Connect it again and start a new scan.");
        break;
    case Phase::Ended:
        // The text goes by the list as it stands, so the rows must be installed before this phase
        // is shown.
        title = QStringLiteral("Found Files");
        tagline = mListModel->rowCount() > 0 ? QStringLiteral("Tick the files you want back.")
                                             : QStringLiteral("No deleted files were found.");
        break;
    }
    mTitleField->setText(title);
    mTaglineField->setText(tagline);
}

// The six widgets are switched together whatever the scan type; setLabelsForScanType picks out the
// ones a type needs when the next scan starts.
void QLScanner::showPositionRows(bool shown) {
    for (QWidget* w : {static_cast<QWidget*>(mScannigOrClusterField), static_cast<QWidget*>(mBootSectorField),
                       static_cast<QWidget*>(mFoundOrScanField), static_cast<QWidget*>(mFileFound),
                       static_cast<QWidget*>(mTimeLeftOrFailedField), static_cast<QWidget*>(mTimeLeftField)})
        w->setVisible(shown);
}

// ---- Ticks and Save ----

void QLScanner::installTree(std::shared_ptr<ResultTree> tree) {
    QLDataHandler* handler = dataHandler();
    // The model gets the array along with the tree, because the tree refers to files by their rows
    // in it. The two must belong together, and a new array needs a new tree.
    mTreeModel->installTree(std::move(tree), handler ? &handler->recoveredArray() : nullptr);
    // Opening the root shows its first level at once; deeper folders stay closed.
    mTreeView->expand(mTreeModel->rootIndex());
}

void QLScanner::listTicked(int, bool on) {
    viewTicked(on, mListModel->ticks().allTicked(), mSelectAllList);
}

void QLScanner::treeTicked(bool on) {
    viewTicked(on, mTreeModel->ticks().allTicked(), mSelectAllTree);
}

void QLScanner::viewTicked(bool on, bool allTicked, bool& selectAll) {
    // One cleared tick is enough to clear the box, but it is set only when the last open row is
    // ticked. With three rows, ticking the second changes nothing here, ticking the third sets the
    // box, and unticking any of them clears it. selectAll is the flag of the view that was ticked,
    // so the other view's flag stays as it is.
    if (!on || allTicked) {
        mSelectAllButton->setChecked(on);
        selectAll = on;
    }
    enableOrDisableSave();
}

void QLScanner::selectAllRecoverdFiles(bool on) {
    const bool tree = treeTabSelected();
    // The click has already flipped the box by now, so it is set back to the flag of the visible
    // view while a scan or save is running.
    if (AppState::shared().applicationStatus() != StatusIdle) {
        mSelectAllButton->setChecked(tree ? mSelectAllTree : mSelectAllList);
        return;
    }
    mSelectAllButton->setChecked(on);
    // The list and the tree keep separate ticks and separate flags; the box acts on the visible
    // one and leaves the other untouched.
    if (tree) {
        mSelectAllTree = on;
        mTreeModel->selectAll(on);
    } else {
        mSelectAllList = on;
        mListModel->selectAll(on);
    }
    enableOrDisableSave();
}

void QLScanner::enableOrDisableSave() {
    // Save follows the total size of the ticked files in the visible view, not their number, so
    // ticks made in the list do not enable it while the tree is showing.
    mSaveButton->setEnabled((treeTabSelected() ? totalSelectedTreeFileSize() : totalSelectedListFileSize()) !=
                            0);
}

void QLScanner::setTheSaveBttnEnabled() {
    // With an empty list the button is left in the state it has.
    if (mListModel->rowCount() > 0) enableOrDisableSave();
}

void QLScanner::enableControls(bool enable) {
    mHomeButton->setEnabled(enable);
    mBackButton->setEnabled(enable);
}

void QLScanner::enableControlsForSave(bool enable) {
    // Save itself is not touched here, because its state depends on the ticks; the callers set it
    // on their own.
    enableControls(enable);
    for (QWidget* control : {static_cast<QWidget*>(mBrowseButton), static_cast<QWidget*>(mSelectAllButton),
                             static_cast<QWidget*>(mSearchButton)})
        control->setEnabled(enable);
}

void QLScanner::performBrowse() {
    if (QLDataHandler* handler = dataHandler()) Launcher::showFolder(text(handler->savingLocationPath()));
}

// ---- Selection, preview and information ----

void QLScanner::treeOrListTabChanged() {
    // The tabs can still be changed during a scan or save, but Save and the preview are then left
    // alone, so a running save does not get its button enabled again.
    if (AppState::shared().applicationStatus() != StatusIdle) return;
    enableOrDisableSave();
    selectionChanged(); // the current file is the other view's now
}

void QLScanner::selectionChanged() {
    // The handler is called with no row before showPreview asks it for the newly selected one, so
    // the change of file is announced even if the new selection is empty.
    if (QLDataHandler* handler = dataHandler()) handler->saveTheFileInTempLocationWithData(nullptr);
    showPreview();
}

const FoundFileRow* QLScanner::currentRow() const {
    if (treeTabSelected()) {
        const QModelIndexList selected = mTreeView->selectionModel()->selectedIndexes();
        // Null when nothing is selected. The pointer refers to a row held by the models, so it
        // must not be kept beyond the next reset of the list.
        return selected.isEmpty() ? nullptr : mTreeModel->rowOf(selected.front());
    }
    const QModelIndexList selected = mListView->selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : mListModel->rowAt(selected.front().row());
}

void QLScanner::showPreview() {
    QLDataHandler* handler = dataHandler();
    if (!handler || mListModel->rowCount() == 0) return;
    const FoundFileRow* row = currentRow();
    // Done before the status is tested, so the box shows the flag of the visible view even when no
    // preview is made.
    mSelectAllButton->setChecked(treeTabSelected() ? mSelectAllTree : mSelectAllList);
    if (AppState::shared().applicationStatus() != StatusIdle) return;
    const int type = handler->typeOfScan();
    const QString location =
        text(type == ScanPhysical ? handler->selectedDriveModel() : handler->selectedVoumePath());
    // The callback leaves it to the tabs when, and whether, the handler writes the temporary file.
    // It holds the bare row pointer, so it must not be called after the rows have been replaced.
    mInformationTab->showItem(row, type, location,
                              [handler, row] { return handler->saveTheFileInTempLocationWithData(row); });
}

// ---- Saving ----

void QLScanner::performSave() {
    ui::assertGuiThread();
    AppState& state = AppState::shared();
    QLDataHandler* handler = dataHandler();
    if (!handler || state.applicationStatus() != StatusIdle) return; // one run at a time
    const int tab = mTreeOrListTabView->currentIndex();
    if (tab != 0 && tab != 1) return;
    // Only the ticks of the visible view are saved; those in the other view are neither added nor
    // cleared.
    const FoundFileTicks& ticks = tab == 1 ? mTreeModel->ticks() : mListModel->ticks();
    // Tested before anything on the page changes, so a run that does not fit leaves the status,
    // the controls and the ticks as they were.
    if (!SaveRun::fits(*handler, ticks.total(), this)) return;
    std::vector<FoundFileRow> rows;
    const std::vector<FoundFileRow>& found = handler->recoveredArray();
    // The rows are copied in the order the ticks report them, and numbers past the end are
    // skipped: with six files found, an order of 4, 0, 9 copies rows 4 and 0.
    for (size_t row : ticks.order())
        if (row < found.size()) rows.push_back(found[row]);
    if (rows.empty()) return;

    // Kept for the end of the run, where the handler's save folder is set back to it. The next run
    // then starts from the chosen folder and not from the one made for this run.
    const std::string base = handler->savingLocationPath();
    // From here on the tick gate is closed and a second performSave returns early.
    state.setApplicationStatusTo(StatusSaving);
    enterSaveMode(base);
    // The bar counts files, so its maximum is the number of rows. It has to be read here, because
    // the rows are moved into the run below.
    mProgressIndicator->setRange(0, int(rows.size()));
    mProgressIndicator->setValue(0);
    // Clears a stop left from an earlier run; otherwise the new run would begin with the stop
    // already asked for.
    mStopSave->store(false);

    QPointer<QLScanner> self(this);
    SaveRunEvents events;
    events.folderMade = [self, base](const std::string& folder) {
        // An empty folder means there is no new one to show, and the chosen folder stays in the
        // field.
        self->mBootSectorField->setText(text(folder.empty() ? base : folder));
    };
    events.progress = [self](int number) { self->mProgressIndicator->setValue(number); };
    events.counted = [self](int saved, int failed) { self->showSaveCounts(saved, failed); };
    events.ended = [self, handler, base](int saved, int, bool disconnected) {
        // Comes before hideprogress, whose alert tells the user the run is over; by then Browse
        // opens the chosen folder again.
        handler->setSavingLocationPath(base);
        self->mProgressIndicator->setValue(self->mProgressIndicator->maximum());
        self->hideprogress(saved, disconnected);
    };
    SaveRun::start(*handler, std::move(rows), base, mClock, mStopSave, std::move(events),
                   QPointer<QObject>(this));
}

void QLScanner::enterSaveMode(const std::string& folder) {
    // The scan's rows get new captions: the position row shows the folder, the found row the
    // failures and the time-left row the files saved. hideprogress leaves them standing, so the
    // counts can be read until the next scan sets its own captions.
    mFoundOrScanField->setText(QStringLiteral("Failed Save:"));
    mScannigOrClusterField->setText(QStringLiteral("Saving  Location:"));
    mBootSectorField->setText(text(folder));
    mTimeLeftOrFailedField->setText(QStringLiteral("Completed Save:"));
    // The end of the scan hid these rows, so they have to be shown again before the counts can be
    // seen.
    showPositionRows(true);
    showSaveCounts(0, 0);
    mSaveButton->setEnabled(false);
    mProgressIndicator->show();
    mStopSaveBttn->show();
    enableControlsForSave(false);
    mTitleField->setText(QStringLiteral("Saving"));
    mTaglineField->setText(
        QStringLiteral("The ticked files are written into a new folder. Nothing is written to "
                       "the scanned volume."));
}

void QLScanner::showSaveCounts(int saved, int failed) {
    // The widget names come from the scan: under the captions set by enterSaveMode, mFileFound
    // holds the failures and mTimeLeftField the files saved.
    mFileFound->setText(QString::number(failed));
    mTimeLeftField->setText(QString::number(saved));
}

void QLScanner::performStopSave() {
    // This raises the flag shared with the run and changes nothing on the page, which stays in
    // save mode until the run reports its end and hideprogress is called.
    mStopSave->store(true);
}

void QLScanner::hideprogress(int saved, bool disconnected) {
    ui::assertGuiThread();
    AppState& state = AppState::shared();
    // The controls are enabled for both endings, and the disconnected branch below then switches
    // three of them off again. The order matters, since the other way round a lost device would
    // leave Search and Save enabled.
    enableControlsForSave(true);
    mStopSaveBttn->hide();
    mProgressIndicator->hide();
    enableOrDisableSave();
    Alert alert;
    alert.message = QStringLiteral("%1 file(s) saved.").arg(saved);
    // The loss may be known from the run or from the application status; either one is enough, and
    // the status is then not set back to idle.
    if (!disconnected && state.applicationStatus() != StatusDisconnected) {
        state.setApplicationStatusTo(StatusIdle);
        alert.title = QStringLiteral("Save Completed");
        alert.icon = QMessageBox::Information;
        showHeading(Phase::Ended);
    } else {
        alert.title = QStringLiteral("Device Disconnected");
        alert.icon = QMessageBox::Warning;
        // As after a scan, the empty selection keeps a new scan from starting until a volume is
        // chosen. Browse is not switched off with the others, so the files already saved can still
        // be reached.
        if (QLDataHandler* handler = dataHandler()) handler->setTheSelectedVolume(std::string());
        for (QWidget* control : {static_cast<QWidget*>(mSaveButton), static_cast<QWidget*>(mSelectAllButton),
                                 static_cast<QWidget*>(mSearchButton)})
            control->setEnabled(false);
        mTitleField->setText(QStringLiteral("Device Disconnected"));
        mTaglineField->setText(QStringLiteral(
            "The volume went away while saving. The files saved so far stay in the save folder."));
    }
    Alerts::show(this, alert);
}

void QLScanner::pathAlertPanelWithString(const QString& title, const QString& message) {
    // The icon is not set, so the alert keeps the default of its type.
    Alert alert;
    alert.title = title;
    alert.message = message;
    Alerts::show(this, alert);
}

} // namespace ql
