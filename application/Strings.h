// The application's texts by key, read from Contents/Resources/Localizable.strings: lines of the form
//     "KEY" = "text";
// with \" \\ \n \t escapes, and /* */ or // comments. A key the file lacks shows as the key itself.
#pragma once

#include <QHash>
#include <QString>

namespace ql {

class Strings {
public:
    // The text of key in the application's strings file.
    static QString get(const char* key);

    // The strings file's entries; a line that does not parse is skipped with a note on stderr.
    static QHash<QString, QString> parse(const QByteArray& text);
    static QHash<QString, QString> load(const QString& path);
    // Where the application's strings file lies.
    static QString filePath();
};

} // namespace ql
