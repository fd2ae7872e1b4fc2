// The launcher recorder.
#include "LauncherRecorder.h"

namespace apptest {

// Stands in for the launcher while it lives and logs requests of the three kinds in one list, so
// their order can be checked.
LauncherRecorder::LauncherRecorder() {
    ql::Launcher::setBackend(this);
}

LauncherRecorder::~LauncherRecorder() {
    ql::Launcher::setBackend(nullptr);
}

bool LauncherRecorder::openUrl(const QString& url) {
    calls_.push_back({QStringLiteral("url"), url});
    // Reports success, though nothing was opened.
    return true;
}

bool LauncherRecorder::showFolder(const QString& url) {
    calls_.push_back({QStringLiteral("folder"), url});
    return true;
}

QString LauncherRecorder::startFormatter(const QString& device) {
    calls_.push_back({QStringLiteral("formatter"), device});
    // Set formatter before the call to choose this answer.
    return formatter;
}

} // namespace apptest
