// Drive icons.
#include "DriveIcons.h"

#include "Resources.h"

namespace ql {

QIcon hardDriveIcon() {
    return Resources::icon(QStringLiteral("HardDrive.tiff"));
}

QIcon volumeIcon(const VolumeRow& row) {
    const QString name =
        row.removable ? QStringLiteral("drive-removable-media") : QStringLiteral("drive-harddisk");
    // The bundled image is passed as the fallback, so a theme lacking the named icon still yields
    // a drive picture.
    return QIcon::fromTheme(name, hardDriveIcon());
}

} // namespace ql
