// The information of a found file.
#include "FileInformation.h"

#include "ByteFormat.h"
#include "QLDataHandler.h"

#include <QDateTime>
#include <QImageReader>
#include <QLocale>

namespace ql::preview {

const QSet<QString>& imageTypes() {
    // Built on the first call and kept. Each format is stored in lower and upper case and lookups
    // are exact, so "jpg" and "JPG" match but "Jpg" does not.
    static const QSet<QString> types = [] {
        QSet<QString> set;
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            const QString type = QString::fromLatin1(format);
            set.insert(type.toLower());
            set.insert(type.toUpper());
        }
        return set;
    }();
    return types;
}

bool isPictureName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that ends in a dot gives an empty type, which is not in the set.
    return dot >= 0 && imageTypes().contains(name.mid(dot + 1));
}

bool mayCopy(const FoundFileRow& row) {
    return uint64_t(row.size) <= kMaxCopyBytes;
}

QString lastComponent(const FoundFileRow& row) {
    const QString path = row.displayText();
    // Without a slash lastIndexOf gives -1, so the copy starts at 0 and takes the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString dateText(const CGoodTime& time) {
    // Zeroed so that a time which fills nothing in leaves day 0, an invalid date that is shown as
    // not available.
    tm fields{};
    time.GetLocalTm(&fields);
    // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
    const QDate date(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
    const QTime clock(fields.tm_hour, fields.tm_min);
    if (!date.isValid() || !clock.isValid()) return QString::fromLatin1(kNotAvailable);
    // The C locale keeps AM and PM the same whatever the user's language.
    return QLocale::c().toString(QDateTime(date, clock, Qt::LocalTime),
                                 QStringLiteral("dd/MM/yyyy hh:mm AP"));
}

FileInformationFields unavailable() {
    const QString na = QString::fromLatin1(kNotAvailable);
    return {na, na, na, na, na, na, na};
}

FileInformationFields informationOf(const FoundFileRow& row, int scanType, const QString& location,
                                    bool picture) {
    // Starting from the placeholders means that a field not set below, such as a date, reads as
    // not available.
    FileInformationFields f = unavailable();
    f.fileName = QString::fromUtf8(row.name.data(), qsizetype(row.name.size()));
    f.size = convertToByteFormat(row.size);
    const qsizetype dot = f.fileName.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix counts: "a.tar.gz" gives "gz". A name without a dot gives an empty
    // description, not the placeholder.
    f.description = dot >= 0 ? f.fileName.mid(dot + 1) : QString();
    f.location = location;
    if (scanType == ScanNormal && row.hasDates) {
        f.created = dateText(row.created);
        f.modified = dateText(row.modified);
    }
    f.recoverable = picture ? QStringLiteral("100%") : QString::fromLatin1(kNotAvailable);
    return f;
}

} // namespace ql::preview
