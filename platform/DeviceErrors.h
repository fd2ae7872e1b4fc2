// Linux reports a medium that went away as EIO, ENODEV, ENXIO or ENOMEDIUM. The recovery code recognises a
// gone device by 6 (ENXIO), so a failed read is mapped here: ENODEV and ENOMEDIUM always, EIO when the node
// or its sysfs entry is gone or its size has dropped to 0. A bad sector on a present device stays EIO.
#pragma once

namespace platform {

int MapReadError(int fd, int error);

} // namespace platform
