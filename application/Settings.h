// The application's settings (its user defaults). The web page and the sales address default to what the
// build was configured with; an empty address hides its link.
#pragma once

#include <QString>

namespace ql {

class Settings {
public:
    static QString webSite();
    static QString salesMail();

    // Writes pending settings to disk; the quit with a worker still in the core ends by _exit.
    static void sync();
};

} // namespace ql
