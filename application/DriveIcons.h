// The icons of volumes and disks: the desktop theme's drive icons, with the bundled hard-drive image
// where the theme has none.
#pragma once

#include "CoreRows.h"

#include <QIcon>

namespace ql {

// drive-removable-media for a removable volume, drive-harddisk otherwise.
QIcon volumeIcon(const VolumeRow& row);
// The bundled hard-drive image ("HardDrive.tiff"): groups and whole disks.
QIcon hardDriveIcon();

} // namespace ql
