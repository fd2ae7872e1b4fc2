// What the results page's information tabs show of one found file: whether it previews as a picture, the
// seven information fields and the limits of the preview copy.
//
// The preview copy is a recovery into the save folder's ".temp" made on the GUI thread, so it has limits:
// no copy of a file larger than 64 MiB, and the text tab reads at most its first 1 MiB.
#pragma once

#include "FoundFileRow.h"

#include <QSet>
#include <QString>

#include <cstdint>

namespace ql {

struct FileInformationFields {
    QString fileName;
    QString size;
    QString description; // the name's extension
    QString location;
    QString created;
    QString modified;
    QString recoverable; // "100%" when the copy loads as a picture
};

namespace preview {

inline constexpr uint64_t kMaxCopyBytes = uint64_t(64) << 20;
inline constexpr qint64 kMaxTextBytes = qint64(1) << 20;
inline constexpr char kNotAvailable[] = "NA";

// The extensions a picture is read from: every format Qt's image readers know, in lower and in upper
// case (FAT names are upper case).
const QSet<QString>& imageTypes();
// The name's extension (after the last dot) is exactly one of imageTypes().
bool isPictureName(const QString& name);
// Whether a copy of the row may be made at all.
bool mayCopy(const FoundFileRow& row);
// The row's display path after its last "/".
QString lastComponent(const FoundFileRow& row);

// "dd/MM/yyyy hh:mm AP" in the C locale, from the stored fields (year since 1900, month 0 to 11);
// "NA" for fields that are no valid date and time.
QString dateText(const CGoodTime& time);

// Every field "NA".
FileInformationFields unavailable();
// The fields of a row found by a scan of scanType at location; picture: the copy loads as an image.
FileInformationFields informationOf(const FoundFileRow& row, int scanType, const QString& location,
                                    bool picture);

} // namespace preview
} // namespace ql
