// The application proper, once the start has decided that this process runs it.
#pragma once

namespace ql {

// Creates the application object and the main window and runs the event loop; returns its result. A
// display that cannot be opened ends the process with a message and the status 2, never an abort.
int runApplication(int argc, char** argv);

// The message handler that turns Qt's fatal message while the platform starts into that message and
// status 2. Installed by runApplication before the application object exists.
void installPlatformFailureHandler();
void platformStarted();

} // namespace ql
