// Resource files and images.
#include "Resources.h"

#include "AppFolder.h"
#include "Ui.h"

#include <QHash>

#include <cstdio>

namespace ql {

// Turns resource names into paths, pixmaps and icons: icon calls pixmap, which calls imagePath,
// which calls path. Only icon keeps its results here, under the name exactly as requested.
QString Resources::path(const QString& relative) {
    std::string full = platform::ApplicationPath("Resources/" + relative.toStdString());
    return QString::fromStdString(full);
}

QString Resources::imagePath(const QString& name) {
    QString file = name;
    // The match is case-sensitive: "scan.tiff" loses five characters and becomes "scan.png", while
    // "scan.TIFF" stays as it is.
    for (const char* tiff : {".tiff", ".tif"}) {
        if (file.endsWith(QLatin1String(tiff))) {
            file.chop(static_cast<int>(qstrlen(tiff)));
            file += QLatin1String(".png");
            break;
        }
    }
    return path(file);
}

QIcon Resources::icon(const QString& name) {
    ui::assertGuiThread();
    static QHash<QString, QIcon> cache; // GUI thread only
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    QIcon icon;
    QPixmap image = pixmap(name);
    if (!image.isNull()) icon = QIcon(image);
    // A null icon is cached too, so a missing image is tried and reported only once through this
    // method.
    cache.insert(name, icon);
    return icon;
}

QPixmap Resources::pixmap(const QString& name) {
    ui::assertGuiThread();
    const QString file = imagePath(name);
    QPixmap image;
    if (file.isEmpty() || !image.load(file))
        std::fprintf(stderr, "Resources: image %s cannot be read from %s\n", qPrintable(name),
                     qPrintable(file.isEmpty() ? QStringLiteral("(no application folder)") : file));
    return image;
}

} // namespace ql
