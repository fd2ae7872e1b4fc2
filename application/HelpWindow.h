// The help window: the application's HTML help in a browser pane. Links inside the help are followed
// in the window; web and mail links go to the user's browser or mail program.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace ql {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Loads the help page at path (a missing file shows why) and brings the window to the front.
    void showHelp(const QString& path);
    QString currentPath() const { return mPath; }

private:
    QTextBrowser* mHelpBrowser = nullptr;
    QString mPath;
};

} // namespace ql
