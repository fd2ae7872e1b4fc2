// Hand-over to the GUI thread. Widgets are touched on the GUI thread only, and the GUI thread never
// waits for a worker: workers post their screen updates here.
#pragma once

#include <functional>

namespace ql::ui {

// Runs fn on the GUI thread: a direct call when already there; from another thread queued, or, with
// wait, blocking until the GUI thread has run it.
void runOnGui(std::function<void()> fn, bool wait = false);

// True on the thread that runs the application's event loop.
bool onGuiThread();

// Ends the process with a message when called off the GUI thread: a widget touched from a worker
// corrupts the window silently otherwise.
void assertGuiThread();

} // namespace ql::ui
