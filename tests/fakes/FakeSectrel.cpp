// A fake Sectrel: the four functions detection binds, over the real image files (through the platform's
// device open, so the sysroot's rules hold), each logged with its arguments. QUENLO_FAKE_PLUGIN_SCRIPT may
// name a file with lines for the opens after each load:
//
//   OpenDriveRaw <code> <times>   the first <times> opens answer <code> without opening
//   OpenDriveRaw swap <image>     the first open first moves the image file over the node it opens (a card
//                                 swapped during the detection)
//   OpenDriveRaw hold <fifo>      the first open first waits until the test writes a line into the FIFO
//                                 (a detection held while the test acts)
//
// The variant QUENLO_FAKE_NO_READSECTOR lacks ReadSector.
#include "DiskAccessApi.h"
#include "FakeLog.h"

#include "DeviceOpen.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

fakelog::LoadMarker g_marker;
unsigned long g_sectorSize = 512;

// Scripted answers and actions of OpenDriveRaw, read at the first open after the load.
struct OpenScript {
    bool read = false;
    int code = 0;
    int times = 0;
    std::string swapImage; // moved over the node at the first open
    std::string holdFifo;  // read from before the first open
};

OpenScript& Script() {
    static OpenScript script;
    if (!script.read) {
        script.read = true;
        if (const char* path = std::getenv("QUENLO_FAKE_PLUGIN_SCRIPT")) {
            std::ifstream in(path);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream fields(line);
                std::string name, first, second;
                if (!(fields >> name >> first) || name != "OpenDriveRaw") continue;
                std::getline(fields >> std::ws, second);
                if (first == "swap")
                    script.swapImage = second;
                else if (first == "hold")
                    script.holdFifo = second;
                else {
                    script.code = std::atoi(first.c_str());
                    script.times = std::atoi(second.c_str());
                }
            }
        }
    }
    return script;
}

// The actions of the first open, each taken once.
void Act(OpenScript& script, const char* path) {
    if (!script.holdFifo.empty()) {
        const std::string fifo = std::exchange(script.holdFifo, std::string());
        fakelog::Line("hold %s", fifo.c_str());
        std::ifstream wait(fifo);
        std::string released;
        std::getline(wait, released);
    }
    if (!script.swapImage.empty() && path) {
        const std::string image = std::exchange(script.swapImage, std::string());
        const int moved = std::rename(image.c_str(), platform::HostPath(path).c_str());
        fakelog::Line("swap %s %d", path, moved == 0 ? 0 : errno);
    }
}

} // namespace

extern "C" {

int OpenDriveRaw(const char* path, int* handle) {
    OpenScript& script = Script();
    Act(script, path);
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
