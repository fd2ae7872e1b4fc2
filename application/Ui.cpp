// Hand-over to the GUI thread.
#include "Ui.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace ql::ui {

// Hands functions to the GUI thread, taken to be the one the application object lives in. runOnGui
// and assertGuiThread both decide through onGuiThread, which is also false while no application
// object exists.
bool onGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnGui(std::function<void()> fn, bool wait) {
    if (!fn) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "runOnGui: no application object; a screen update is dropped\n");
        return;
    }
    // Needed for wait: a blocking queued call to the caller's own thread would deadlock.
    if (onGuiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void assertGuiThread() {
    if (onGuiThread()) return;
    std::fprintf(stderr, "assertGuiThread: a GUI-only function was called off the GUI thread\n");
    std::fflush(stderr);
    std::abort();
}

} // namespace ql::ui
