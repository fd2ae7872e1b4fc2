// The application's settings.
#include "Settings.h"

#include <QSettings>

#ifndef QUENLO_WEBSITE_URL
#define QUENLO_WEBSITE_URL ""
#endif
#ifndef QUENLO_SALES_MAIL
#define QUENLO_SALES_MAIL ""
#endif

namespace ql {

// A stored value wins over the built-in default, and trimming makes a value of blanks count as
// empty.
QString Settings::webSite() {
    return QSettings()
        .value(QStringLiteral("webSite"), QStringLiteral(QUENLO_WEBSITE_URL))
        .toString()
        .trimmed();
}

QString Settings::salesMail() {
    return QSettings()
        .value(QStringLiteral("salesMail"), QStringLiteral(QUENLO_SALES_MAIL))
        .toString()
        .trimmed();
}

// A temporary object is enough, because QSettings objects for the same settings share their
// pending changes within the process.
void Settings::sync() {
    QSettings().sync();
}

} // namespace ql
