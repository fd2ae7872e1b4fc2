// The About panel.
#include "AboutPanel.h"

#include "Labels.h"
#include "Settings.h"
#include "cursorButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef QUENLO_VERSION
// Used only when the build defines no QUENLO_VERSION; the panel then reads "Version 0". Any
// replacement must be a string literal too, because QStringLiteral accepts nothing else.
#define QUENLO_VERSION "0"
#endif

namespace ql {

AboutPanel::AboutPanel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("mAboutWindow"));
    setWindowTitle(QStringLiteral("About Quenlo"));
    setModal(false);

    QLabel* logo = labels::logo(96, this);
    logo->setAlignment(Qt::AlignCenter);
    QLabel* name = labels::heading(QStringLiteral("Quenlo"), 20, this);
    name->setObjectName(QStringLiteral("mNameField"));
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("Version %1").arg(QStringLiteral(QUENLO_VERSION)), this);
    version->setObjectName(QStringLiteral("mVersionField"));
    version->setAlignment(Qt::AlignCenter);
    auto* summary = new QLabel(
        QStringLiteral("Finds deleted and lost files on FAT memory cards and disks, and carves photos, "
                       "documents and more out of their sectors."),
        this);
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignCenter);

    // The numbers 0 and 1 are the tags that linkActivated reports, so they must keep agreeing with
    // the meaning given at that signal.
    mWebSiteButton = new cursorButton(QStringLiteral("Web site"), 0, this);
    mWebSiteButton->setObjectName(QStringLiteral("mWebSiteButton"));
    mSalesMailButton = new cursorButton(QStringLiteral("Write to us"), 1, this);
    mSalesMailButton->setObjectName(QStringLiteral("mSalesMailButton"));
    // The panel opens no link itself: a click only passes the button's tag on, and whoever is
    // connected to linkActivated acts on it.
    connect(mWebSiteButton, &QPushButton::clicked, this,
            [this] { emit linkActivated(mWebSiteButton->tag()); });
    connect(mSalesMailButton, &QPushButton::clicked, this,
            [this] { emit linkActivated(mSalesMailButton->tag()); });
    // The stretch at both ends keeps the links centred, also when one of them is hidden, since a
    // hidden widget takes no room in the layout.
    auto* links = new QHBoxLayout;
    links->addStretch();
    links->addWidget(mWebSiteButton);
    links->addWidget(mSalesMailButton);
    links->addStretch();

    auto* close = new QPushButton(QStringLiteral("OK"), this);
    close->setObjectName(QStringLiteral("mAboutOKButton"));
    close->setDefault(true);
    // Hiding keeps the dialog and its widgets alive, so the same panel can be shown again. QDialog
    // does not emit finished for a plain hide, so nothing should wait for that signal here.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(8);
    layout->addWidget(logo);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addSpacing(6);
    layout->addWidget(summary);
    layout->addLayout(links);
    layout->addSpacing(6);
    layout->addWidget(close, 0, Qt::AlignCenter);
    setFixedWidth(360);
    // Has to come after both buttons are created, as it dereferences them without a check.
    refreshLinks();
}

// Reads the settings afresh on each call, so an address set or cleared since the last showing
// takes effect without rebuilding the panel.
void AboutPanel::refreshLinks() {
    mWebSiteButton->setVisible(!Settings::webSite().isEmpty());
    mSalesMailButton->setVisible(!Settings::salesMail().isEmpty());
}

} // namespace ql
