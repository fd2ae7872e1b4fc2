// A fake Sectrel: the four functions detection binds, over the real image files (through the platform's
// device open, so the sysroot's rules hold), each logged with its arguments. QUENLO_FAKE_PLUGIN_SCRIPT may
// name a file of lines "OpenDriveRaw <code> <times>": the first <times> opens answer <code> without
// opening. The variant QUENLO_FAKE_NO_READSECTOR lacks ReadSector.
#include "DiskAccessApi.h"
#include "FakeLog.h"

#include "DeviceOpen.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

fakelog::LoadMarker g_marker;
unsigned long g_sectorSize = 512;

// Scripted answers of OpenDriveRaw, read at the first open after the load.
struct OpenScript {
    bool read = false;
    int code = 0;
    int times = 0;
};

OpenScript& Script() {
    static OpenScript script;
    if (!script.read) {
        script.read = true;
        if (const char* path = std::getenv("QUENLO_FAKE_PLUGIN_SCRIPT")) {
            std::ifstream in(path);
            std::string name;
            int code = 0, times = 0;
            while (in >> name >> code >> times)
                if (name == "OpenDriveRaw") script = {true, code, times};
        }
    }
    return script;
}

} // namespace

extern "C" {

int OpenDriveRaw(const char* path, int* handle) {
    OpenScript& script = Script();
    int result = 0;
    if (script.times > 0) {
        --script.times;
        *handle = -1;
        result = script.code;
    } else {
        result = platform::OpenDeviceNode(path, O_RDONLY, handle);
    }
    fakelog::Line("OpenDriveRaw %s %d #%d", path ? path : "(null)", result, fakelog::NextCall());
    return result;
}

int CloseDriveRaw(int handle) {
    fakelog::Line("CloseDriveRaw %d #%d", handle, fakelog::NextCall());
    return ::close(handle) == 0 ? 0 : errno;
}

#ifndef QUENLO_FAKE_NO_READSECTOR
int ReadSector(int handle, _ULARGE_INTEGER sector, unsigned char* buffer) {
    fakelog::Line("ReadSector %d %" PRIu64 " #%d", handle, sector.QuadPart, fakelog::NextCall());
    std::memset(buffer, 0, g_sectorSize);
    const ssize_t n =
        ::pread(handle, buffer, g_sectorSize, static_cast<off_t>(sector.QuadPart * g_sectorSize));
    return n < 0 ? errno : 0;
}
#endif

void SetSectorSize(unsigned long size) {
    fakelog::Line("SetSectorSize %lu #%d", size, fakelog::NextCall());
    g_sectorSize = size;
}

} // extern "C"
