// Files in the application folder's Contents/Resources, and its images by name. The images
// are PNGs: a name ending in ".tif" or ".tiff" is read as the same name ending in ".png".
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ql {

class Resources {
public:
    // The application folder's Contents/Resources/<relative>, or "" without an application folder.
    static QString path(const QString& relative);

    // The file an image name is read from.
    static QString imagePath(const QString& name);

    // One icon per name for the life of the process, so equal names give equal cache keys. A missing
    // image gives a null icon and a note on stderr.
    static QIcon icon(const QString& name);
    static QPixmap pixmap(const QString& name);
};

} // namespace ql
