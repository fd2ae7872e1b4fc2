// The wipe: zeros over a FAT or HFS volume, one cluster (FAT) or one allocation block (HFS) per write, from
// byte 0 of its device, with the range and step messages of the scans.
//
// Implementation notes (this is the part that destroys data):
// - The device is resolved once and checked before anything is opened for writing (WipeTarget.h). The
//   geometry comes only from the wipe's own detection, through the descriptor it opened first: FAT when
//   detection gave 1 to 3 with sound geometry, HFS when the header is sound; anything else has nothing to
//   write (range 0, result 1, nothing unmounted). A node swapped or a mount entry changed during the
//   detection refuses.
// - count x chunk is 64-bit and clamped to the device's size. HFS chunks are the block size.
// - The volume is unmounted before the first write (a mounted file system would write its cached FAT and
//   folders back over the zeros), and the node opened again for writing (O_EXCL on a block device: busy
//   means mounted elsewhere or held by the kernel) must be the device first opened.
// - Short writes are completed; a failed or zero-byte write ends the loop: a gone device (mapped as reads
//   are) sends "disconnected" and answers 1, any other failure 0. Writes reach the device before success
//   is told: fdatasync every kSyncBytes and at the end, a failed sync counting as a failed write.
#include "CoreDllApp.h"

#include "ResultRelay.h"
#include "WipeTarget.h"

#include "HfsHeader.h"
#include "PluginMessages.h"

#include "Descriptor.h"
#include "DeviceErrors.h"
#include "DeviceOpen.h"
#include "DeviceSize.h"
#include "PositionedIo.h"
#include "Unmount.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kSyncBytes = uint64_t(8) << 20;

struct Geometry {
    uint64_t count = 0; // writes
    uint64_t chunk = 0; // bytes per write
};

Geometry GeometryOf(const FileSystemDetection& d, int fd) {
    Geometry g;
    if ((d.code == fscode::kFat12 || d.code == fscode::kFat16 || d.code == fscode::kFat32) && d.bootSector &&
        d.bootSector->sound) {
        g.count = d.bootSector->clusterCount;
        g.chunk = uint64_t(d.bootSector->bytesPerSector) * d.bootSector->sectorsPerCluster;
    } else if (d.code == fscode::kHfs) {
        const hfs::VolumeSize size = hfs::ReadVolumeSize(fd);
        g.count = size.totalBlocks;
        g.chunk = size.blockSize;
    }
    if (g.count == 0 || g.chunk == 0) return {};
    g.count = std::min(g.count, platform::DeviceBytes(fd) / g.chunk);
    return g;
}

// Keeps the boot copy of the wipe's own detection in theApp while the wipe runs.
struct BootCopyHeld {
    BootCopyHeld(CCoreDllApp& app, const FileSystemDetection& d) : app_(app) {
        if (!d.bootSector) return;
        std::array<uint8_t, 90> copy;
        std::copy_n(d.bootSector->bpb.begin(), copy.size(), copy.begin());
        app_.SetWipeBootCopy(copy);
    }
    ~BootCopyHeld() { app_.SetWipeBootCopy(std::nullopt); }
    CCoreDllApp& app_;
};

} // namespace

int CCoreDllApp::CallWipe(UserInterfaceCallback callback, char* mountPath, void* context) {
    const auto send = [&](const char* name, uint64_t value) {
        relay::SendMessage(callback, context, name, uint32_t(value));
    };
    if (!mountPath) {
        std::puts("cannot open file");
        return 0;
    }
    const std::string mountPoint = mountPath;
    const std::optional<wipe::Target> target = wipe::ResolveTarget(platform::MountTable::Read(), mountPoint);
    if (!target) return 0;

    platform::Descriptor first;
    if (platform::OpenDeviceNode(target->node.c_str(), O_RDONLY, &first.fd) != 0) {
        std::puts("cannot open file");
        return 0;
    }
    if (!wipe::AcceptableDescriptor(first.fd, mountPoint)) return 0;
    const std::optional<wipe::Identity> opened = wipe::IdentityOfDescriptor(first.fd);

    const FileSystemDetection d = DetectVolume(TypeCodeOf(target->entry.type), target->node);
    if (wipe::IdentityOfNode(target->node) != opened) {
        wipe::Refuse(mountPoint, target->node + " changed during the detection");
        return 0;
    }
    if (!wipe::StillMounted(platform::MountTable::Read(), *target)) {
        wipe::Refuse(mountPoint, "its mount entry changed during the detection");
        return 0;
    }
    const BootCopyHeld bootCopy(*this, d);
    const Geometry g = GeometryOf(d, first.fd);
    if (g.count == 0) {
        send(msg::kSetRange, 0);
        return 1;
    }

    if (const int error = platform::UnmountExactly(mountPoint)) {
        wipe::Refuse(mountPoint, std::string("it cannot be unmounted: ") + std::strerror(error));
        return 0;
    }
    platform::Descriptor out;
    if (const int error = platform::ReopenForWriting(target->node.c_str(), first.fd, &out.fd)) {
        wipe::Refuse(mountPoint,
                     error == ESTALE
                         ? target->node + " is no longer the device that was checked"
                         : target->node + " cannot be opened for writing: " + std::strerror(error));
        return 0;
    }

    send(msg::kSetRange, g.count);
    const std::vector<uint8_t> zeros(g.chunk, 0);
    const auto failed = [&](int error) {
        const int mapped = platform::MapReadError(out.fd, error);
        if (rc::IsDeviceGone(mapped)) {
            send(msg::kDisconnected, 0);
            return 1;
        }
        std::fprintf(stderr, "Wipe of %s ended early: %s\n", mountPoint.c_str(), std::strerror(error));
        return 0;
    };
    uint64_t unsynced = 0;
    for (uint64_t i = 0; i < g.count; ++i) {
        const int error = platform::WriteAt(out.fd, i * g.chunk, zeros.data(), zeros.size());
        send(msg::kSetStep, i);
        if (error) return failed(error);
        unsynced += g.chunk;
        if (unsynced >= kSyncBytes) {
            if (const int syncError = platform::SyncWrites(out.fd)) return failed(syncError);
            unsynced = 0;
        }
    }
    if (const int syncError = platform::SyncWrites(out.fd)) return failed(syncError);
    return 1;
}
