// The application proper.
#include "Application.h"

#include "MainWindow.h"
#include "Privilege.h"
#include "Resources.h"

#include <QApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ql {

namespace {

// Starts the Qt application and runs its event loop, with a message handler that treats fatal
// messages specially only while the platform starts. The handler goes in before QApplication is
// built, because Qt reports a display it cannot open by a fatal message from inside that
// constructor. This flag, shared with the handler, marks that span; at other times messages go on
// to the handler installed earlier.
std::atomic<bool> g_platformStarting{false};
QtMessageHandler g_previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && g_platformStarting.load()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "Quenlo needs a graphical desktop: the display %s%s%scould not be opened.\n",
                     display ? "\"" : "", display ? display : "", display ? "\" " : "");
        // _exit does not flush stdio buffers, so the message is pushed out first.
        std::fflush(stderr);
        ::_exit(privilege::kNoDisplayStatus);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

void installPlatformFailureHandler() {
    g_platformStarting.store(true);
    QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    // On a second call Qt hands back messageHandler itself; storing it would make the handler
    // forward to itself without end.
    if (previous != messageHandler) g_previousHandler = previous;
}

void platformStarted() {
    g_platformStarting.store(false);
}

int runApplication(int argc, char** argv) {
    installPlatformFailureHandler();
    QApplication app(argc, argv);
    platformStarted();
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlo"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quenlo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quenlo"));
    QGuiApplication::setWindowIcon(Resources::icon(QStringLiteral("Quenlo.png")));
    // The close button and Quit decide through the quit guard, not through the last window closing.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    MainWindow window;
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}

} // namespace ql
