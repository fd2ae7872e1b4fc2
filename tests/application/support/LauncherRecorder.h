// Records what the application would start for the user instead of starting it.
#pragma once

#include "Launcher.h"

#include <QString>

#include <vector>

namespace apptest {

class LauncherRecorder : public ql::LauncherBackend {
public:
    struct Call {
        QString kind;     // "url", "folder" or "formatter"
        QString argument; // a folder as its file URL
    };

    LauncherRecorder();  // installs itself
    ~LauncherRecorder(); // restores the real programs

    bool openUrl(const QString& url) override;
    bool showFolder(const QString& url) override;
    QString startFormatter(const QString& device) override;

    const std::vector<Call>& calls() const { return calls_; }
    // What startFormatter answers: the utility's name, or "" for none installed.
    QString formatter = QStringLiteral("gnome-disks");

private:
    std::vector<Call> calls_;
};

} // namespace apptest
