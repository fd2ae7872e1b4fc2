// The volumes page.
//
// Implementation notes:
// - Qt signals nothing when the selected row does not change, so every reload runs the selection
//   handling itself; the handlers only read the selection and may run twice.
// - A backward entry keeps the selected position (as a reload of the lists keeps a selected row); a
//   forward entry selects the first row.
#include "QLVolumesHandler.h"

#include "AppState.h"
#include "ByteFormat.h"
#include "PageFrame.h"
#include "QLDataHandler.h"
#include "QLDriveNode.h"
#include "QLWhiteBox.h"
#include "VolumeTableModel.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace ql {

namespace {

// Lets the user pick a volume from a table, or a volume or whole disk from a tree, and on leaving
// turns the pick into the selection and scan type held by the data handler. switchIn and
// refreshVolumeDetails fetch the lists and give them to the models, and each reload ends in a
// selection handler that sets the details, the hint and the Next button. The choice is kept in the
// widgets alone: switchOut reads the selection and the radio buttons again. changeViewOnTag has to
// come before switchIn, because only the lists of the current tab are loaded.
const char kDash[] = "-";

QString dash() {
    return QString::fromLatin1(kDash);
}

} // namespace

QLVolumesHandler::QLVolumesHandler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mVolumeListView"));
    const page::Header header = page::header(this, QString(), QString());
    mTitleField = header.title;
    mTaglineField = header.tagline;

    mVolumeModel = new VolumeTableModel(this);
    mScanVolumeListTable = new QTableView(this);
    mScanVolumeListTable->setObjectName(QStringLiteral("mScanVolumeListTable"));
    mScanVolumeListTable->setModel(mVolumeModel);
    // selectedRows reports only rows selected across all columns, so whole-row selection is needed
    // for the handlers to find anything. Single selection lets them take the first entry as the
    // choice.
    mScanVolumeListTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mScanVolumeListTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mScanVolumeListTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mScanVolumeListTable->setShowGrid(false);
    mScanVolumeListTable->setIconSize(QSize(32, 32));
    mScanVolumeListTable->verticalHeader()->hide();
    mScanVolumeListTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Leaves 10 pixels of height around the 32-pixel icons.
    mScanVolumeListTable->verticalHeader()->setDefaultSectionSize(42);
    mScanVolumeListTable->horizontalHeader()->setStretchLastSection(true);
    mScanVolumeListTable->horizontalHeader()->hide();

    mOutlineModel = new DriveOutlineModel(this);
    mAdvVolumeListTable = new QTreeView(this);
    mAdvVolumeListTable->setObjectName(QStringLiteral("mAdvVolumeListTable"));
    mAdvVolumeListTable->setModel(mOutlineModel);
    mAdvVolumeListTable->setHeaderHidden(true);
    mAdvVolumeListTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mAdvVolumeListTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mAdvVolumeListTable->setIconSize(QSize(24, 24));

    mQuickCell = new QRadioButton(QStringLiteral("Quick scan: the folder tree and lost folders (FAT)"), this);
    mQuickCell->setObjectName(QStringLiteral("mQuickCell"));
    mDeepCell =
        new QRadioButton(QStringLiteral("Deep scan: files by their contents, sector by sector"), this);
    mDeepCell->setObjectName(QStringLiteral("mDeepCell"));
    mQuickOrDeepScanMatrix = new QButtonGroup(this);
    // The ids matter: switchOut compares the checked id with DeepCell, and setCells finds a button
    // by its id.
    mQuickOrDeepScanMatrix->addButton(mQuickCell, QuickCell);
    mQuickOrDeepScanMatrix->addButton(mDeepCell, DeepCell);
    // The group is exclusive, so with one button checked from the start there is always a checked
    // id to read.
    mQuickCell->setChecked(true);

    // The radio buttons sit inside this tab and disappear with it; the table tab offers no choice
    // of scan.
    auto* outlineTab = new QWidget(this);
    auto* outlineLayout = new QVBoxLayout(outlineTab);
    outlineLayout->setContentsMargins(0, 0, 0, 0);
    outlineLayout->setSpacing(8);
    outlineLayout->addWidget(mAdvVolumeListTable, 1);
    outlineLayout->addWidget(mQuickCell);
    outlineLayout->addWidget(mDeepCell);

    mToggleTabView = new QStackedWidget(this);
    mToggleTabView->setObjectName(QStringLiteral("mToggleTabView"));
    // The order of these two calls gives the pages their indexes, which must equal VolumeTableTab
    // and DriveOutlineTab: currentTab returns the index as it is, and changeViewOnTag sets it from
    // the tag.
    mToggleTabView->addWidget(mScanVolumeListTable);
    mToggleTabView->addWidget(outlineTab);

    QLWhiteBox* box = page::box("mDetailBox", this);
    buildDetails(box);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(mToggleTabView, 3);
    body->addWidget(box, 2);

    mHomeButton = page::button(QStringLiteral("Home"), "mHomeButton", this);
    mRefreshButton = page::button(QStringLiteral("Refresh"), "mRefreshButton", this);
    mNextButton = page::button(QStringLiteral("Next"), "mNextButton", this);
    mNextButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mHomeButton);
    buttons->addWidget(mRefreshButton);
    buttons->addStretch();
    buttons->addWidget(mNextButton);

    QVBoxLayout* layout = page::layout(this);
    layout->addLayout(header.layout);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    page::style(this, QStringLiteral("QLabel#mHintField { color: #3d4f63; }"));

    // Connected after setModel, which gives a view a new selection model. Setting another model
    // later would leave both connections on the old one.
    connect(mScanVolumeListTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QLVolumesHandler::tableViewSelectionDidChange);
    connect(mAdvVolumeListTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QLVolumesHandler::outlineViewSelectionDidChange);
    connect(mRefreshButton, &QPushButton::clicked, this, &QLVolumesHandler::refreshVolumeDetails);

    // Also writes the title and tagline, which were created empty above.
    changeViewOnTag(VolumeTableTab);
    showVolumesDetail(nullptr);
    // Stays off until a selection handler finds something that can be scanned.
    mNextButton->setEnabled(false);
}

void QLVolumesHandler::buildDetails(QWidget* box) {
    auto* heading = new QLabel(QStringLiteral("<b>Details</b>"), box);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(6);
    form->setLabelAlignment(Qt::AlignLeft);
    // Makes a value label that starts as a dash. Its text can be selected, so a serial number can
    // be copied.
    auto value = [&](const char* name) {
        auto* field = new QLabel(dash(), box);
        field->setObjectName(QString::fromLatin1(name));
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return field;
    };
    // Returns the caption, because some captions are changed or hidden later. Only those get an
    // object name.
    auto row = [&](const char* label, QLabel* field, const char* labelName = nullptr) {
        QLabel* caption = page::caption(QString::fromLatin1(label), box);
        if (labelName) caption->setObjectName(QString::fromLatin1(labelName));
        form->addRow(caption, field);
        return caption;
    };
    Details& d = mDetails;
    d.ready = value("mMediaReadyField");
    d.name = value("mVolumeNameField");
    d.type = value("mDriveTypeField");
    d.serial = value("mSerialNoField");
    d.sectorsPerBlock = value("mSectorsPerBlockField");
    d.bytesPerBlock = value("mBytesPerBlockField");
    d.freeBlocks = value("mFreeBlocksField");
    d.availableSpace = value("mAvailableSpaceField");
    d.capacity = value("mCapacityField");
    row("Media:", d.ready);
    row("Name:", d.name);
    row("Type:", d.type);
    row("Serial number:", d.serial);
    // This caption and the three kept below are changed when a disk is shown: showDrivesDetail
    // uses this row for the capacity and hides the other three.
    d.sectorOrCapacityLabel = row("Sectors per block:", d.sectorsPerBlock, "mSectorOrCapacityField");
    row("Bytes per block:", d.bytesPerBlock);
    d.freeBlocksLabel = row("Free blocks:", d.freeBlocks, "mNoOfFreeField");
    d.availableSpaceLabel = row("Available space:", d.availableSpace, "mAvaleSpaceField");
    d.capacityLabel = row("Capacity:", d.capacity, "mCapacityLabelField");
    mHintField = page::note(QString(), "mHintField", box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(mHintField);
}

QLDataHandler* QLVolumesHandler::dataHandler() {
    return AppState::shared().dataHandlrObj();
}

// The stacked widget is the only record of the current tab, so no second value has to be kept in
// step.
int QLVolumesHandler::currentTab() const {
    return mToggleTabView->currentIndex();
}

// A tag other than DriveOutlineTab gives the table. The lists are not loaded here; the new tab
// shows what its model already holds until switchIn or Refresh runs.
void QLVolumesHandler::changeViewOnTag(int tag) {
    mToggleTabView->setCurrentIndex(tag == DriveOutlineTab ? DriveOutlineTab : VolumeTableTab);
    showHeader();
}

void QLVolumesHandler::showHeader() {
    if (currentTab() == DriveOutlineTab) {
        mTitleField->setText(QStringLiteral("Advanced Scan"));
        mTaglineField->setText(
            QStringLiteral("Choose a volume and a quick or a deep scan, or a whole disk for a deep "
                           "scan of every sector."));
    } else {
        mTitleField->setText(QStringLiteral("Scan"));
        mTaglineField->setText(QStringLiteral("Choose the volume that held the lost files: a memory card or "
                                              "another FAT volume."));
    }
}

// ---- Entering, refreshing, leaving ----

void QLVolumesHandler::switchIn(bool forward) {
    // Without a handler the page still opens, with empty lists and Next disabled.
    QLDataHandler* handler = dataHandler();
    // A refresh still running in the core lists nothing for now; Refresh asks again.
    std::optional<std::vector<VolumeRow>> volumes =
        handler ? handler->getRefreshedVolumeLists() : std::nullopt;
    mVolumeArray = volumes ? std::move(*volumes) : std::vector<VolumeRow>{};
    if (currentTab() == VolumeTableTab) {
        // Read before the reload, since new rows in the model can take the current index away. A
        // return with row 2 current asks for row 2 again; if only two volumes are left,
        // reloadTable selects no row.
        const QModelIndex current = mScanVolumeListTable->currentIndex();
        mScanVolumeListTable->setFocus();
        reloadTable(forward || !current.isValid() ? 0 : current.row());
        return;
    }
    // Only the outline shows disks, so the table tab returns above without asking for them.
    std::optional<std::vector<DiskRow>> disks = handler ? handler->getAllDriveLists() : std::nullopt;
    mDriveArray = disks ? std::move(*disks) : std::vector<DiskRow>{};
    mAdvVolumeListTable->setFocus();
    reloadOutline(forward);
}

// Unlike switchIn, this takes the table back to its first row and picks no line in the outline.
void QLVolumesHandler::refreshVolumeDetails() {
    QLDataHandler* handler = dataHandler();
    std::optional<std::vector<VolumeRow>> volumes =
        handler ? handler->getRefreshedVolumeLists() : std::nullopt;
    mVolumeArray = volumes ? std::move(*volumes) : std::vector<VolumeRow>{};
    if (currentTab() == VolumeTableTab) {
        reloadTable(0);
        return;
    }
    std::optional<std::vector<DiskRow>> disks = handler ? handler->getAllDriveLists() : std::nullopt;
    mDriveArray = disks ? std::move(*disks) : std::vector<DiskRow>{};
    mOutlineModel->loadOutlineViewItems(mVolumeArray, mDriveArray);
    mAdvVolumeListTable->expandAll();
    // Without this call the details and Next could still describe a line of the old tree.
    outlineViewSelectionDidChange();
}

// A row outside the list is ignored. With an empty list even row 0 fails the test, and the handler
// then shows dashes and disables Next.
void QLVolumesHandler::reloadTable(int selectRow) {
    mVolumeModel->setRows(mVolumeArray);
    if (selectRow >= 0 && selectRow < mVolumeModel->rowCount()) mScanVolumeListTable->selectRow(selectRow);
    tableViewSelectionDidChange();
}

void QLVolumesHandler::reloadOutline(bool forward) {
    // The position is taken as plain numbers before the tree is rebuilt, because an index into the
    // old tree must not be used afterwards.
    const QModelIndex current = mAdvVolumeListTable->currentIndex();
    const int row = current.row();
    // A group of -1 means that the current line is itself a group, or that there is none. The
    // second volume of the first group gives row 1 and group 0; the second group's own line gives
    // row 1 and group -1.
    const int group = current.parent().isValid() ? current.parent().row() : -1;
    mOutlineModel->loadOutlineViewItems(mVolumeArray, mDriveArray);
    mAdvVolumeListTable->expandAll();
    // The default is the group's own line, not a volume in it. It also stands when a return finds
    // no current line.
    QModelIndex select = mOutlineModel->groupIndex(DriveOutlineModel::LogicalDrives);
    if (!forward && current.isValid())
        select = group < 0 ? mOutlineModel->groupIndex(row)
                           : mOutlineModel->index(row, 0, mOutlineModel->groupIndex(group));
    // A position that yields no valid index is not set, and the selection stays as the rebuild
    // left it.
    if (select.isValid()) mAdvVolumeListTable->setCurrentIndex(select);
    outlineViewSelectionDidChange();
}

// Leaving is never refused, and the direction is ignored: the selection is stored on the way back
// as well as on the way forward.
bool QLVolumesHandler::switchOut(bool) {
    QLDataHandler* handler = dataHandler();
    if (handler) {
        if (currentTab() == VolumeTableTab) {
            const QModelIndexList selected = mScanVolumeListTable->selectionModel()->selectedRows();
            const int index = selected.isEmpty() ? -1 : selected.front().row();
            // Asked with -1 when nothing is selected, and relies on a null answer then. The
            // handler gets an empty mount path in that case.
            const VolumeRow* row = mVolumeModel->rowAt(index);
            handler->setTheSelectedVolume(row ? row->mountPath : std::string());
            handler->setDriveTypeForIndex(index);
            // The table knows a single kind of scan; the radio buttons of the other tab are not
            // consulted.
            handler->setTypeOfScanTo(ScanNormal);
        } else {
            const QModelIndexList selected = mAdvVolumeListTable->selectionModel()->selectedIndexes();
            const QLDriveNode* node = selected.isEmpty() ? nullptr : mOutlineModel->nodeAt(selected.front());
            if (const VolumeRow* volume = mOutlineModel->volumeOf(node)) {
                handler->setTheSelectedVolume(volume->mountPath);
                handler->setDriveTypeForIndex(node->itemDataIndex());
                // An HFS volume comes out as ScanDeep, because outlineViewSelectionDidChange has
                // checked the deep button for it.
                handler->setTypeOfScanTo(mQuickOrDeepScanMatrix->checkedId() == DeepCell ? ScanDeep
                                                                                         : ScanQuick);
            } else if (const DiskRow* disk = mOutlineModel->diskOf(node)) {
                handler->setTheSelectedDriveModel(disk->model);
                // A disk is passed by its bsdName in the place where a volume passes its mount
                // path; the scan type set next tells the two apart.
                handler->setTheSelectedVolume(disk->bsdName);
                handler->setTypeOfScanTo(ScanPhysical);
                handler->setSelectedIndex(node->itemDataIndex());
            } else {
                // A group line or no selection clears the stored volume, so that an earlier choice
                // is not kept. The scan type is left as it was.
                handler->setTheSelectedVolume(std::string());
            }
        }
    }
    // Runs even when there is no handler.
    AppState::shared().setApplicationStatusTo(StatusIdle);
    return true;
}

// ---- Selection ----

void QLVolumesHandler::tableViewSelectionDidChange() {
    const QModelIndexList selected = mScanVolumeListTable->selectionModel()->selectedRows();
    const VolumeRow* row = selected.isEmpty() ? nullptr : mVolumeModel->rowAt(selected.front().row());
    // Comes first because it fills the ready field too; the "Not Ready" below has to overwrite
    // that text.
    showVolumesDetail(row);
    // Only FAT volumes can go on from the table. Any other row stays selectable and shows its
    // details, with a hint telling why Next is off.
    const bool scannable = row && row->isFat();
    mNextButton->setEnabled(scannable);
    if (row && !scannable) mDetails.ready->setText(QStringLiteral("Not Ready"));
    if (!row)
        mHintField->setText(QStringLiteral("Choose a volume in the list."));
    else if (scannable)
        mHintField->clear();
    else if (row->isHfs())
        mHintField->setText(
            QStringLiteral("Scan reads FAT volumes. Advanced Scan searches this volume sector by "
                           "sector."));
    else
        mHintField->setText(QStringLiteral("No scan reads this file system."));
}

// Each branch sets the details, the radio buttons, Next and the hint together, so nothing of the
// previously selected line remains. A new kind of line has to set all four as well.
void QLVolumesHandler::outlineViewSelectionDidChange() {
    const QModelIndexList selected = mAdvVolumeListTable->selectionModel()->selectedIndexes();
    // The node is null when nothing is selected. volumeOf and diskOf are called with it all the
    // same and must return null for it, which leads to the last branch.
    const QLDriveNode* node = selected.isEmpty() ? nullptr : mOutlineModel->nodeAt(selected.front());
    if (const VolumeRow* volume = mOutlineModel->volumeOf(node)) {
        showVolumesDetail(volume);
        if (volume->isHfs()) {
            // Checking the deep button matters as much as disabling the quick one: a quick choice
            // left from a FAT volume would otherwise be read by switchOut.
            setCells(false, true, DeepCell);
            mNextButton->setEnabled(true);
            mHintField->setText(QStringLiteral("An HFS volume gets the deep scan of its free blocks."));
        } else if (volume->isFat()) {
            // Each run of this handler returns a FAT volume to the quick scan. A deep choice
            // therefore lasts until the selection changes or the list is reloaded.
            setCells(true, true, QuickCell);
            mNextButton->setEnabled(true);
            mHintField->clear();
        } else {
            // Listed, but no scan reads it: marked as in the table.
            setCells(false, false, 0);
            // The details are still shown; only the scan is closed off.
            mNextButton->setEnabled(false);
            mDetails.ready->setText(QStringLiteral("Not Ready"));
            mHintField->setText(QStringLiteral("No scan reads this file system."));
        }
    } else if (const DiskRow* disk = mOutlineModel->diskOf(node)) {
        // Leaving on a disk always starts the deep scan of the whole disk.
        showDrivesDetail(disk);
        setCells(false, true, DeepCell);
        mNextButton->setEnabled(true);
        mHintField->setText(QStringLiteral("A whole disk gets the deep scan of every sector."));
    } else {
        // Reached for a group line as well as for an empty selection.
        showVolumesDetail(nullptr);
        setCells(false, false, 0);
        mNextButton->setEnabled(false);
        mHintField->setText(QStringLiteral("Choose a volume or a whole disk in the list."));
    }
}

// select is a button id, and an id that no button has leaves the check mark alone. Checking works
// on a disabled button too, and the exclusive group unchecks the other one.
void QLVolumesHandler::setCells(bool quick, bool deep, int select) {
    mQuickCell->setEnabled(quick);
    mDeepCell->setEnabled(deep);
    if (QAbstractButton* cell = mQuickOrDeepScanMatrix->button(select)) cell->setChecked(true);
}

// ---- Details ----

void QLVolumesHandler::setBlanks() {
    // Resets the values only; captions and hidden rows stay as they are.
    const Details& d = mDetails;
    for (QLabel* field : {d.ready, d.name, d.type, d.serial, d.sectorsPerBlock, d.bytesPerBlock, d.freeBlocks,
                          d.availableSpace, d.capacity})
        field->setText(dash());
}

void QLVolumesHandler::showVolumesDetail(const VolumeRow* row) {
    const Details& d = mDetails;
    // Undoes what showDrivesDetail did to the form. It comes before the test for null, so that
    // going from a disk to no selection also brings back the full set of rows.
    for (QLabel* field : {d.freeBlocks, d.availableSpace, d.capacity, d.freeBlocksLabel,
                          d.availableSpaceLabel, d.capacityLabel})
        field->setVisible(true);
    d.sectorOrCapacityLabel->setText(QStringLiteral("Sectors per block:"));
    if (!row) {
        setBlanks();
        return;
    }
    d.ready->setText(row->element(0));
    d.name->setText(row->title());
    d.type->setText(row->element(2));
    d.serial->setText(row->element(3));
    d.sectorsPerBlock->setText(row->element(4));
    d.bytesPerBlock->setText(row->element(5));
    d.freeBlocks->setText(row->element(6));
    // Both sizes are formatted here from the byte counts, while the fields above take the row's
    // own texts.
    d.availableSpace->setText(convertToByteFormat(row->freeBytes));
    d.capacity->setText(convertToByteFormat(row->totalBytes));
}

// Fits a disk into the form made for volumes, by giving one row another meaning and hiding three.
// showVolumesDetail has to put both back.
void QLVolumesHandler::showDrivesDetail(const DiskRow* row) {
    const Details& d = mDetails;
    if (!row) {
        setBlanks();
        return;
    }
    d.ready->setText(row->element(0));
    // A disk without a model text is shown by its title instead.
    d.name->setText(row->model.empty() ? row->title() : row->element(5));
    d.type->setText(row->element(2));
    d.serial->setText(row->element(3));
    // The label for sectors per block carries the capacity here. The count is widened before
    // multiplying: 8388608 blocks of 512 bytes are 4294967296 bytes, which would come out as 0 in
    // 32 bits.
    d.sectorsPerBlock->setText(convertToByteFormat(uint64_t(row->blocks) * 512));
    d.sectorOrCapacityLabel->setText(QStringLiteral("Capacity:"));
    // The same 512 as in the capacity above; the two have to be changed together.
    d.bytesPerBlock->setText(QStringLiteral("512"));
    // Values and captions are hidden in pairs, since a caption alone would leave a row with no
    // value.
    for (QLabel* field : {d.freeBlocks, d.availableSpace, d.capacity, d.freeBlocksLabel,
                          d.availableSpaceLabel, d.capacityLabel})
        field->setVisible(false);
}

} // namespace ql
