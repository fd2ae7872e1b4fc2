// The application's callback, given to the core with every scan and with the wipe. It runs on the thread
// that called the core (a worker, or the GUI thread for the plug-in messages of a preview), reads the
// message and the batch's records during the call, copies what it keeps, and hands every screen update to
// the GUI thread (a direct call when it already runs there).
#pragma once

#include "CoreTypes.h"

namespace ql {

void CallUserInterface(_Message1 message, _DataRecoverd* data);

} // namespace ql
