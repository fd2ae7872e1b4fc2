// The home page.
#include "HomePage.h"

#include "Labels.h"
#include "QLWhiteBox.h"
#include "TrackButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ql {

namespace {
// Builds the start page in its constructor: a header with logo and titles, a centred row of
// buttons, and a description box at the bottom. The box is created before the buttons because each
// button is handed the description label. The page connects no clicks itself; its owner reaches
// the buttons through the accessors.
const char kHint[] = "Point at a button to see what it does.";
}

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mHomePageView"));

    QLabel* logo = labels::logo(72, this);
    logo->setObjectName(QStringLiteral("mLogo"));
    QLabel* name = labels::heading(QStringLiteral("Quenlo"), 26, this);
    name->setObjectName(QStringLiteral("mTitleField"));
    auto* tagline =
        new QLabel(QStringLiteral("Recover deleted photos and documents from memory cards and disks"), this);
    tagline->setObjectName(QStringLiteral("mTaglineField"));

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addStretch();
    titles->addWidget(name);
    titles->addWidget(tagline);
    titles->addStretch();
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(logo);
    // The stretch factor gives the titles all the width that the logo leaves.
    header->addLayout(titles, 1);

    mDescriptionBox = new QLWhiteBox(this);
    mDescriptionBox->setObjectName(QStringLiteral("mDescriptionBox"));
    mDescriptionBox->setOpacity(0.85f);
    mDescriptionBox->setFrameShape(QFrame::StyledPanel);
    mDescriptionField = new QLabel(QString::fromLatin1(kHint), mDescriptionBox);
    mDescriptionField->setObjectName(QStringLiteral("mDescriptionField"));
    mDescriptionField->setWordWrap(true);
    mDescriptionField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room is reserved so that a short text does not shrink the box and shift the page.
    mDescriptionField->setMinimumHeight(64);
    auto* boxLayout = new QVBoxLayout(mDescriptionBox);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    boxLayout->addWidget(mDescriptionField);

    // The row and its layout must exist before the first addButton() call, which uses both.
    mButtonRow = new QWidget(this);
    auto* row = new QHBoxLayout(mButtonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Buttons appear in the order of these calls, since each is appended to the row.
    mScanButton = addButton(0, QStringLiteral("Scan"), QStringLiteral("scan_1.tif"), "mScanButton");
    mAdvanceScanButton =
        addButton(1, QStringLiteral("Advanced Scan"), QStringLiteral("advance.tif"), "mAdvanceScanButton");
    mToolsButton = addButton(2, QStringLiteral("Tools"), QStringLiteral("tools_1.tif"), "mToolsButton");
    mHelpButton = addButton(3, QStringLiteral("Help"), QStringLiteral("help_1.tif"), "mHelpButton");
    mExitButton = addButton(4, QStringLiteral("Exit"), QStringLiteral("exit_1.tif"), "mExitButton");

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(32, 24, 32, 28);
    page->setSpacing(20);
    page->addLayout(header);
    // Equal stretches above and below keep the button row midway between header and description
    // box.
    page->addStretch(1);
    page->addWidget(mButtonRow, 0, Qt::AlignHCenter);
    page->addStretch(1);
    page->addWidget(mDescriptionBox);

    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Style sheets write the "::" of a namespace as "--", so ql::HomePage is matched as
    // ql--HomePage. The "#" selectors match the object names set above, and renaming one there
    // silently drops its style.
    setStyleSheet(QStringLiteral(
        "ql--HomePage { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dce8f5, stop:1 #f4f7fb); "
        "}"
        "QLabel#mTaglineField { color: #3d4f63; }"
        "QLabel#mDescriptionField { color: #22303f; font-size: 11pt; }"
        "ql--TrackButton { padding: 6px; border-radius: 10px; font-weight: bold; color: #22303f; }"
        "ql--TrackButton:hover { background: rgba(255, 255, 255, 150); }"
        "ql--TrackButton:pressed { background: rgba(255, 255, 255, 220); }"));
}

// Needs mDescriptionField and mButtonRow to be set already. The button is a child of the row,
// which deletes it.
TrackButton* HomePage::addButton(int tag, const QString& title, const QString& image,
                                 const char* objectName) {
    auto* button = new TrackButton(tag, title, image, mDescriptionField, mButtonRow);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIconSize(QSize(96, 96));
    button->setMinimumWidth(124);
    mButtonRow->layout()->addWidget(button);
    return button;
}

} // namespace ql
