// The save-location page.
#include "QLLocationSaver.h"

#include "Alerts.h"
#include "AppState.h"
#include "FolderChooser.h"
#include "MountTable.h"
#include "PageFrame.h"
#include "Privilege.h"
#include "QLDataHandler.h"
#include "QLWhiteBox.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>

namespace ql {

namespace {

// Turns what the user types or browses to into the folder a scan saves into. Entering forward
// fills the field from the settings, and Browse merely replaces the field's text, so both ways end
// in the same check when the page is left with Next. There the text becomes an absolute folder, is
// judged against the scanned device and the mount table, is created if need be, and then goes to
// the data handler and the settings. A refusal at either step shows an alert and keeps the wizard
// on this page.
QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QLLocationSaver::QLLocationSaver(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mLocationSaveView"));
    const page::Header header = page::header(
        this, QStringLiteral("Save Location"),
        QStringLiteral("Choose the folder the recovered files are saved in. It must not lie on the "
                       "volume or disk being scanned."));

    QLWhiteBox* box = page::box("mLocationBox", this);
    QLabel* label = page::caption(QStringLiteral("Save recovered files in:"), box);
    mChooseLocationField = new QLineEdit(box);
    mChooseLocationField->setObjectName(QStringLiteral("mChooseLocationField"));
    mChooseLocationField->setMinimumWidth(360);
    mChooseLocationField->setClearButtonEnabled(true);
    label->setBuddy(mChooseLocationField);
    mBrowseButton = page::button(QStringLiteral("Browse..."), "mBrowseButton", box);
    auto* field = new QHBoxLayout;
    field->addWidget(mChooseLocationField, 1);
    field->addWidget(mBrowseButton);
    QLabel* note =
        page::note(QStringLiteral("A folder that does not exist yet is created inside an existing one when "
                                  "you press Next. Each save makes a dated folder of its own in it."),
                   "mNoteField", box);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(18, 16, 18, 16);
    boxLayout->setSpacing(10);
    boxLayout->addWidget(label);
    boxLayout->addLayout(field);
    boxLayout->addWidget(note);

    mHomeButton = page::button(QStringLiteral("Home"), "mHomeButton", this);
    mBackButton = page::button(QStringLiteral("Back"), "mBackButton", this);
    mNextButton = page::button(QStringLiteral("Next"), "mNextButton", this);
    mNextButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mHomeButton);
    buttons->addStretch();
    buttons->addWidget(mBackButton);
    buttons->addWidget(mNextButton);

    QVBoxLayout* layout = page::layout(this);
    layout->addLayout(header.layout);
    layout->addWidget(box);
    layout->addStretch();
    layout->addLayout(buttons);
    page::style(this, QStringLiteral("QLabel#mNoteField { color: #3d4f63; }"));

    connect(mBrowseButton, &QPushButton::clicked, this, &QLLocationSaver::recoverAtLocation);
    // Return goes through the button's own click, so it takes the same path as the mouse,
    // including the connections made to Next outside this class.
    connect(mChooseLocationField, &QLineEdit::returnPressed, mNextButton, &QPushButton::click);
}

void QLLocationSaver::switchIn(bool forward) {
    // Coming back from a later page keeps the text as the user left it; only a forward entry
    // reloads it.
    if (!forward) return;
    const QVariant stored = QSettings().value(QString::fromLatin1(kSettingsKey));
    // The value is invalid only when the key was never stored, so a stored text is used as it
    // stands and the default applies on first use.
    mChooseLocationField->setText(stored.isValid() ? stored.toString()
                                                   : text(privilege::expandTilde(kDefaultFolder)));
    mChooseLocationField->setFocus();
}

ScanTarget QLLocationSaver::scanTarget() {
    ScanTarget target;
    QLDataHandler* handler = AppState::shared().dataHandlrObj();
    // Without a handler the target goes back with its initial values, as it also does for the
    // device when no row matches the selection.
    if (!handler) return target;
    target.selectedPath = handler->selectedVoumePath();
    // selectedPath means two things: for a physical scan it is compared with a disk's bsdName,
    // otherwise with a volume's mount path. A matching disk whose node is "sdb" gives the device
    // "/dev/sdb"; a disk with an empty node gives none.
    target.wholeDisk = handler->typeOfScan() == ScanPhysical;
    if (target.wholeDisk) {
        for (const DiskRow& disk : handler->diskRows())
            if (disk.bsdName == target.selectedPath && !disk.node.empty())
                target.device = "/dev/" + disk.node;
    } else {
        for (const VolumeRow& volume : handler->volumeRows())
            if (volume.mountPath == target.selectedPath) target.device = volume.devicePath;
    }
    return target;
}

// The result is false in every case, so switchOut can show the alert and stay on the page in one
// statement.
bool QLLocationSaver::refuse(SaveLocationVerdict verdict) {
    const AlertKeys keys = alertKeysOf(verdict);
    Alerts::showKeys(this, keys.title, keys.message);
    return false;
}

bool QLLocationSaver::makeFolder(const std::string& folder) {
    // Creating first and looking at the error afterwards leaves no gap between a test and the
    // creation. A missing parent makes mkdir fail with ENOENT, which returns false, so one level
    // at most is created. Only a folder made here is handed to the invoking user; an existing one
    // keeps its owner.
    if (::mkdir(folder.c_str(), 0777) == 0) {
        privilege::handToInvokingUser(folder);
        return true;
    }
    if (errno != EEXIST) return false;
    // EEXIST is also reported for a plain file or a dangling link, hence the second look. stat
    // follows links, so a link to a folder is accepted.
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool QLLocationSaver::switchOut(bool forward) {
    if (!forward) return true;
    const QByteArray typed = mChooseLocationField->text().toUtf8();
    const std::string entered(typed.constData(), size_t(typed.size()));
    const std::string folder = absoluteSaveFolder(entered, mRootFolder);
    const ScanTarget target = scanTarget();
    // The verdict needs both the raw text and the absolute folder made from it. It comes before
    // makeFolder, so a refused place is left without a new folder.
    const SaveLocationVerdict verdict =
        checkSaveLocation(entered, folder, target, platform::MountTable::Read());
    if (verdict != SaveLocationVerdict::Accepted) return refuse(verdict);
    if (!makeFolder(folder)) return refuse(SaveLocationVerdict::NoFolder);

    if (QLDataHandler* handler = AppState::shared().dataHandlrObj()) handler->setSavingLocationPath(folder);
    QSettings settings;
    const QString key = QString::fromLatin1(kSettingsKey);
    // A stored value that names the selected volume is left as it is.
    if (!settings.contains(key) || settings.value(key).toString() != text(target.selectedPath))
        settings.setValue(key, text(folder));
    return true;
}

void QLLocationSaver::recoverAtLocation() {
    // The pointer turns null if the page is destroyed before the chooser answers, and the answer
    // is then dropped.
    QPointer<QLLocationSaver> self(this);
    FolderChooser::choose(this, text(privilege::homeFolder()), [self](const std::optional<QString>& folder) {
        if (self) self->savePanelDidEnd(folder);
    });
}

void QLLocationSaver::savePanelDidEnd(const std::optional<QString>& folder) {
    // No folder means nothing was chosen, and the field keeps its text.
    if (!folder) return;
    if (QFileInfo(*folder).isDir()) mChooseLocationField->setText(*folder);
}

} // namespace ql
