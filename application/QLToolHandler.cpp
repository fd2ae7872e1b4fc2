// The tools page.
#include "QLToolHandler.h"

#include "AppState.h"
#include "EraseRules.h"
#include "FixedTexts.h"
#include "Launcher.h"
#include "MountTable.h"
#include "PageFrame.h"
#include "QLWhiteBox.h"
#include "Resources.h"
#include "Strings.h"
#include "Ui.h"
#include "Workers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace ql {

namespace {

// Erases the chosen volume in a chain of steps: wipeDrive checks and asks, the alert's callback
// calls startErase, a worker runs the wipe, and completeWipe puts the page back on the GUI thread.
// Copies of the mount path and the device travel along the chain, because mVolumeArray is replaced
// at each reload. InitializeToolPage reloads the list and ends in selectVolume, which fills the
// fields and decides whether Erase and Format can be pressed. The application status becomes
// StatusWiping before the worker starts and StatusIdle at the end of completeWipe.
const char kConfirmTitle[] = "Erase Volume ";
const char kConfirmMessage[] = "Erasing a volume will destroy all information on the volume. \n"
                               "Are you sure you wish to erase the selected volume?";
const char kFailedTitle[] = "Erase Failed";
const char kFailedMessage[] = "The volume was not erased, or not completely: it may be in use by another "
                              "program. Its data may remain.";
const char kNoUtilityTitle[] = "No disk utility found";
const char kNoUtilityMessage[] = "Format the volume with your system's disk tool.";

// For display the core's bytes are read as UTF-8, and bytes that are not valid UTF-8 are replaced.
// Mount paths and devices are therefore compared as the original std::string, not as this text.
QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

// Reads no volumes: the list stays empty until InitializeToolPage runs.
QLToolHandler::QLToolHandler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mToolView"));

    const page::Header header = page::header(
        this, QStringLiteral("Tools"),
        QStringLiteral("Erase a memory card with zeros, then format it with your disk utility."));

    QLWhiteBox* box = page::box("mToolBox", this);
    auto* drive = new QLabel(box);
    drive->setPixmap(Resources::pixmap(QStringLiteral("HardDrive.tiff"))
                         .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* volumeLabel = new QLabel(QStringLiteral("Volume:"), box);
    mVolumeList = new QComboBox(box);
    mVolumeList->setObjectName(QStringLiteral("mVolumeList"));
    mVolumeList->setMinimumWidth(240);
    volumeLabel->setBuddy(mVolumeList);
    mRefreshButton = page::button(QStringLiteral("Refresh"), "mRefreshButton", box);
    auto* chooser = new QHBoxLayout;
    chooser->addWidget(volumeLabel);
    chooser->addWidget(mVolumeList, 1);
    chooser->addWidget(mRefreshButton);

    auto* facts = new QFormLayout;
    facts->setHorizontalSpacing(16);
    facts->setVerticalSpacing(4);
    // Adds a captioned row to the form and returns its value label, which selectVolume fills
    // later. The text can be selected, so a device or a mount path can be copied.
    auto fact = [&](const char* label, const char* name) {
        auto* value = new QLabel(box);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        facts->addRow(page::caption(QString::fromLatin1(label), box), value);
        return value;
    };
    mFileSystemField = fact("File system", "mFileSystemField");
    mSizeField = fact("Size", "mSizeField");
    mDeviceField = fact("Device", "mDeviceField");
    mMountField = fact("Mounted at", "mMountField");

    mDetailField = page::note(QString(), "mDetailField", box);
    mProgressIndicator = new QProgressBar(box);
    mProgressIndicator->setObjectName(QStringLiteral("mProgressIndicator"));
    mProgressIndicator->setTextVisible(true);
    QSizePolicy keepRoom = mProgressIndicator->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true); // no jump of the page when an erase starts
    mProgressIndicator->setSizePolicy(keepRoom);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    right->addLayout(chooser);
    right->addLayout(facts);
    right->addWidget(mDetailField);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(drive, 0, Qt::AlignTop);
    top->addLayout(right, 1);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(18, 16, 18, 16);
    boxLayout->setSpacing(14);
    boxLayout->addLayout(top);
    boxLayout->addWidget(mProgressIndicator);

    QLabel* caution =
        page::note(QStringLiteral("Erasing writes zeros over the whole volume, deleted files included: "
                                  "nothing on it can be recovered afterwards. Recover what you need "
                                  "first."),
                   "mCautionField", this);

    mHomeButton = page::button(QStringLiteral("Home"), "mHomeButton", this);
    mFormatButton = page::button(QStringLiteral("Format"), "mFormatButton", this);
    mWipeButton = page::button(QStringLiteral("Erase"), "mWipeButton", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mHomeButton);
    buttons->addStretch();
    buttons->addWidget(mFormatButton);
    buttons->addWidget(mWipeButton);

    QVBoxLayout* layout = page::layout(this);
    layout->addLayout(header.layout);
    layout->addWidget(box);
    layout->addWidget(caution);
    layout->addStretch();
    layout->addLayout(buttons);

    // Qt matches these selectors by object name, so a label that is renamed loses its colour
    // unless its selector is changed too.
    page::style(this, QStringLiteral("QLabel#mDetailField { color: #9a2b1f; }"
                                     "QLabel#mCautionField { color: #3d4f63; }"));

    // activated comes only from the user's choice, not from setCurrentIndex or from filling the
    // list. That is why selectVolume can set the index without calling itself again, and why
    // InitializeToolPage has to call selectVolume on its own.
    connect(mVolumeList, &QComboBox::activated, this, &QLToolHandler::selectVolume);
    connect(mRefreshButton, &QPushButton::clicked, this, &QLToolHandler::refreshVolumes);
    connect(mWipeButton, &QPushButton::clicked, this, &QLToolHandler::wipeDrive);
    connect(mFormatButton, &QPushButton::clicked, this, &QLToolHandler::formatDrive);
    connect(mHomeButton, &QPushButton::clicked, this, &QLToolHandler::goHome);
    mProgressIndicator->hide();
    // With the list still empty the current index is -1, so this clears the fields and disables
    // Erase and Format.
    selectVolume(-1);
}

QLDataHandler* QLToolHandler::dataHandler() {
    return AppState::shared().dataHandlrObj();
}

void QLToolHandler::controlTheToolOperation() {
    AppState::shared().showView(this);
    // A confirmation still open from before finds false here when it is answered, so it can no
    // longer start an erase.
    bProceed = false;
    InitializeToolPage();
    mProgressIndicator->hide();
}

// A row of the pop-up is found in mVolumeArray by its position, so the two are always refilled
// together. Filling an empty combo box makes its first entry current: after a reload of three
// volumes the index is 0 whatever was chosen before, and with no volumes it is -1.
void QLToolHandler::InitializeToolPage() {
    ui::assertGuiThread();
    QLDataHandler* handler = dataHandler();
    std::optional<std::vector<VolumeRow>> rows = handler ? handler->getRefreshedVolumeLists() : std::nullopt;
    // A refresh still running in the core lists nothing for now; Refresh asks again.
    mVolumeArray = rows ? std::move(*rows) : std::vector<VolumeRow>{};
    mVolumeList->clear();
    mVolumeList->addItems(volumeTitles(mVolumeArray));
    selectVolume(mVolumeList->currentIndex());
}

// The pointer leads into mVolumeArray and holds only until the next reload; copy what is needed
// beyond that. It is null when nothing is chosen.
const VolumeRow* QLToolHandler::selectedRow() const {
    const int index = mVolumeList->currentIndex();
    if (index < 0 || size_t(index) >= mVolumeArray.size()) return nullptr;
    return &mVolumeArray[size_t(index)];
}

// An index outside the list does not move the choice, but the fields and buttons are still brought
// up to date from the current row. With two volumes, selectVolume(5) shows again the one already
// chosen.
void QLToolHandler::selectVolume(int index) {
    if (index >= 0 && index < mVolumeList->count() && index != mVolumeList->currentIndex())
        mVolumeList->setCurrentIndex(index);
    const VolumeRow* row = selectedRow();
    mFileSystemField->setText(row ? text(row->fileSystem) : QString());
    mSizeField->setText(row ? QLocale().formattedDataSize(qint64(row->totalBytes)) : QString());
    mDeviceField->setText(row ? text(row->devicePath) : QString());
    mMountField->setText(row ? text(row->mountPath) : QString());
    if (!row) {
        mWipeButton->setEnabled(false);
        mFormatButton->setEnabled(false);
        mDetailField->setText(QStringLiteral("No volume is mounted."));
        return;
    }
    // The mount table is read anew at each selection, so the verdict holds for that moment only;
    // startErase asks again. Format follows the same verdict as Erase.
    const EraseVerdict verdict = eraseVerdict(*row, platform::MountTable::Read());
    const bool allowed = verdict == EraseVerdict::Allowed;
    mWipeButton->setEnabled(allowed);
    mFormatButton->setEnabled(allowed);
    mDetailField->setText(eraseVerdictText(verdict));
}

void QLToolHandler::pathAlertPanelWithString(const QString& title, const QString& message, bool withCancel,
                                             AlertDone done) {
    Alert alert;
    alert.title = title;
    alert.message = message;
    // Cancel goes behind the buttons the alert already has. wipeDrive takes button 0 as consent,
    // so Cancel must not become the first one.
    if (withCancel) {
        alert.buttons << QStringLiteral("Cancel");
        alert.icon = QMessageBox::Warning;
    }
    Alerts::show(this, alert, std::move(done));
}

void QLToolHandler::noUtilityAlert() {
    Alert alert;
    alert.title = QString::fromLatin1(kNoUtilityTitle);
    alert.message = QString::fromLatin1(kNoUtilityMessage);
    alert.icon = QMessageBox::Information;
    Alerts::show(this, alert);
}

void QLToolHandler::notFoundAlert() {
    pathAlertPanelWithString(QString::fromLatin1(texts::kDeviceNotFound),
                             QString::fromLatin1(texts::kSelectVolume), false);
}

namespace {

// The volume mounted at mountPath in a fresh listing, or nothing.
std::optional<VolumeRow> listedVolume(QLDataHandler* handler, const std::string& mountPath) {
    if (!handler) return std::nullopt;
    const std::optional<std::vector<VolumeRow>> rows = handler->getRefreshedVolumeLists();
    // A listing that gives nothing counts as a volume not found, so an erase is refused rather
    // than based on an older list.
    if (!rows) return std::nullopt;
    // The match is returned as a copy, since the rows end with this function.
    for (const VolumeRow& row : *rows)
        if (row.mountPath == mountPath) return row;
    return std::nullopt;
}

} // namespace

// Erases nothing itself: it makes sure that the volume is still listed, shows its device and mount
// path, and leaves the rest to the alert's callback.
void QLToolHandler::wipeDrive() {
    const VolumeRow* row = selectedRow();
    QLDataHandler* handler = dataHandler();
    if (!row || !handler) {
        notFoundAlert();
        return;
    }
    // Copied because row points into mVolumeArray, which a reload may replace while the question
    // is open.
    const std::string mountPath = row->mountPath;
    handler->setTheSelectedVolume(mountPath);
    // Asked of the volume list whatever the last scan was: a volume is erased, never a whole disk.
    const std::optional<VolumeRow> listed = listedVolume(handler, mountPath);
    if (!listed || AppState::shared().applicationStatus() == StatusDisconnected) {
        notFoundAlert();
        return;
    }
    // Taken from the fresh listing, not from the row in the pop-up. The user confirms this device,
    // and startErase later compares against it.
    const std::string device = listed->devicePath;
    // Set before the alert is shown, because the callback refuses to go on without it.
    bProceed = true;
    const QString message = QString::fromLatin1(kConfirmMessage) + QStringLiteral("\n\nDevice: ") +
                            text(device) + QStringLiteral("  Mounted at: ") + text(mountPath);
    QPointer<QLToolHandler> self(this);
    pathAlertPanelWithString(QString::fromLatin1(kConfirmTitle), message, true,
                             [self, mountPath, device](int button) {
                                 // The page may be gone by the time of the answer; the QPointer is
                                 // null then.
                                 if (!self) return;
                                 // The flag is read first and cleared next, whatever the answer,
                                 // so one confirmation starts at most one erase. Button 0 with the
                                 // flag set goes on; button 1 only clears it.
                                 const bool proceed = self->bProceed && button == 0;
                                 self->bProceed = false;
                                 if (proceed) self->startErase(mountPath, device);
                             });
}

// The question may have stayed open while media were swapped. If the mount path was confirmed on
// /dev/sdb1 and is now on /dev/sdc1, the comparison fails and nothing is erased.
void QLToolHandler::startErase(const std::string& mountPath, const std::string& device) {
    // Right before the erase the list is read again: the mount path must still be the same device, and
    // that device still erasable.
    const std::optional<VolumeRow> now = listedVolume(dataHandler(), mountPath);
    if (!now || now->devicePath != device ||
        eraseVerdict(*now, platform::MountTable::Read()) != EraseVerdict::Allowed) {
        std::fprintf(stderr,
                     "QLToolHandler: %s is no longer the device confirmed for %s: nothing is erased\n",
                     device.c_str(), mountPath.c_str());
        notFoundAlert();
        return;
    }
    // Disabled before the worker starts, so that no second erase, reload, format or way home can
    // be clicked during the wipe. completeWipe enables them again.
    enableControls(false);
    mProgressIndicator->setRange(0, 0); // busy until the core gives the range
    mProgressIndicator->show();
    mDetailField->setText(
        QStringLiteral("Erasing %1 (%2). Do not remove the medium.").arg(text(mountPath), text(device)));
    AppState::shared().setApplicationStatusTo(StatusWiping);
    // The worker only carries this pointer along. It is tested inside the function run on the GUI
    // thread, where widgets are deleted.
    QPointer<QLToolHandler> self(this);
    QPointer<QProgressBar> bar(mProgressIndicator);
    // Not null here, because listedVolume finds nothing without a handler. The worker keeps the
    // plain pointer, so the handler has to live until the wipe ends.
    QLDataHandler* handler = dataHandler();
    // Both strings are captured by value; the references belong to the caller and may end before
    // the worker does.
    Workers::start([self, bar, handler, mountPath, device] {
        const WipeOutcome outcome = handler->wipeTheSelectedDriveWithName(mountPath, bar);
        ui::runOnGui([self, outcome, device] {
            if (self) self->completeWipe(outcome, device);
        });
    });
}

// The formatter starts only when result and range are both nonzero: a result of 1 with a range of
// 0 still ends in the failure alert. enableControls switches on Erase and Format without asking
// the rules, so the reload at the end is needed to switch them off again where they are not
// allowed.
void QLToolHandler::completeWipe(const WipeOutcome& outcome, const std::string& device) {
    ui::assertGuiThread();
    enableControls(true);
    mProgressIndicator->hide();
    AppState& state = AppState::shared();
    // Has to be read before the status is set to idle below, which would hide the disconnection.
    // It also goes before the outcome.
    if (state.applicationStatus() == StatusDisconnected) {
        pathAlertPanelWithString(QString::fromLatin1(texts::kDeviceDisconnected), QString(), false);
    } else if (outcome.result == 0 || outcome.range == 0) {
        // Refused, not finished, or nothing written: no formatter on a volume whose data may remain.
        pathAlertPanelWithString(QString::fromLatin1(kFailedTitle), QString::fromLatin1(kFailedMessage),
                                 false);
    } else {
        Alert alert;
        alert.title = Strings::get("FORMAT");
        alert.message = Strings::get("FORMAT_EXPLN");
        alert.icon = QMessageBox::Information;
        QPointer<QLToolHandler> self(this);
        // The formatter is started before the alert appears. An empty result means that none was
        // started, and this is told only after the first alert is answered, so the two messages
        // come one after the other.
        const QString started = Launcher::startFormatter(text(device));
        Alerts::show(this, alert, [self, started](int) {
            if (self && started.isEmpty()) self->noUtilityAlert();
        });
    }
    // Done after each of the three endings, the disconnected one included.
    state.setApplicationStatusTo(StatusIdle);
    // The core may have unmounted the volume: the list shows what is mounted now.
    InitializeToolPage();
}

// Works on the row of the last reload, without a question of its own. An empty result from the
// launcher means that no utility was started.
void QLToolHandler::formatDrive() {
    const VolumeRow* row = selectedRow();
    if (!row) {
        notFoundAlert();
        return;
    }
    if (Launcher::startFormatter(text(row->devicePath)).isEmpty()) noUtilityAlert();
}

void QLToolHandler::goHome() {
    AppState::shared().advanceToHome();
}

void QLToolHandler::enableControls(bool enable) {
    // The casts give the braced list a single element type; pointers to buttons and to a combo box
    // would not deduce one.
    for (QWidget* control : {static_cast<QWidget*>(mWipeButton), static_cast<QWidget*>(mFormatButton),
                             static_cast<QWidget*>(mHomeButton), static_cast<QWidget*>(mVolumeList),
                             static_cast<QWidget*>(mRefreshButton)})
        control->setEnabled(enable);
}

} // namespace ql
