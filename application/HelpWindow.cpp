// The help window.
#include "HelpWindow.h"

#include "Launcher.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace ql {

// Shows local help pages in a text browser and sorts the links clicked there: relative and file
// links load in place, and others go to the Launcher. showHelp() can be called again on the same
// window to change page.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("mHelpWindow"));
    setWindowTitle(QStringLiteral("Quenlo Help"));
    mHelpBrowser = new QTextBrowser(this);
    mHelpBrowser->setObjectName(QStringLiteral("mHelpBrowser"));
    // Without this the browser would also follow each link itself.
    mHelpBrowser->setOpenLinks(false);
    connect(mHelpBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Resolved against the page on show: "scan.html" on /help/index.html opens
        // /help/scan.html.
        if (link.isRelative() || link.isLocalFile())
            mHelpBrowser->setSource(mHelpBrowser->source().resolved(link));
        else
            Launcher::openUrl(link.toString());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mHelpBrowser);
    resize(680, 620);
}

void HelpWindow::showHelp(const QString& path) {
    mPath = path;
    if (QFileInfo(path).isFile())
        mHelpBrowser->setSource(QUrl::fromLocalFile(path));
    else
        mHelpBrowser->setPlainText(QStringLiteral("The help file %1 is missing.").arg(path));
    show();
    raise();
    activateWindow();
}

} // namespace ql
