// CFATFileSystem::RawFilePreview, the raw-photo preview of the FAT plug-ins that preview, and the plug-in's
// preview result ThumbInfo.
//
// Implementation notes:
// - Steps: copy the file's sectors into the temporary copy, ask Pictrel, fall back to LibRaw when it
//   answers 5555, delete the copy (unless the plug-in's rules keep it), report ThumbInfo through the
//   callback.
// - The preview works on a volume of its own (SideVolume), so it may run while a scan runs and disturbs
//   nothing of it; that volume's source is closed on every way out. The copy is the one bounded copy of
//   the savers: it ends at the end of the volume's medium. Given a first cluster it copies the clusters
//   RecoverForPreview saves for that cluster and length (CopyFoundFile), and ends where that save ends.
// - A temporary copy that cannot be created answers 101 without a callback; the copy is closed on every way
//   out, removed again when it cannot be written (7, no callback; kept where the rules keep the copy), and
//   left in place after a read that answered 23 twice (23, no callback).
#include "SideVolume.h"

#include "PictrelAnswer.h"
#include "PluginApi.h"
#include "PluginMessages.h"
#include "RawPreview.h"
#include "RawThumbnail.h"

#include <cstring>
#include <unistd.h>

// Starts with zero words, result 0 and empty texts; keeps the last answer until a later one replaces it.
ThumbInformation ThumbInfo;

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace

int CFATFileSystem::RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t /*unused1*/,
                                   unsigned short clusterFlag, char* devicePath, const char* /*unused2*/,
                                   uint32_t length, int drive, ThumbCallback callback) {
    return RunRawPreview(start, tempPath, clusterFlag, devicePath, length, drive, callback,
                         RawPreviewRules{});
}

int CFATFileSystem::RunRawPreview(_ULARGE_INTEGER start, const char* tempPath, unsigned short clusterFlag,
                                  char* devicePath, uint32_t length, int drive, ThumbCallback callback,
                                  const RawPreviewRules& rules) {
    if (length == 0) return rc::kOk;
    Descriptor copy(rawpreview::OpenTemporaryCopy(tempPath));
    if (copy.Get() < 0) return rc::kCannotSave;

    SideVolume volume(*this);
    CFATFileSystem& on = volume.Engine();
    const bool physicalDrive = rules.driveMode && devicePath && std::strcmp(devicePath, "*") == 0;
    bool byCluster = false;
    if (physicalDrive) {
        // No boot sector; the start is a sector whatever the flag says.
        if (int code = volume.StartDrive(drive, start)) return code;
    } else {
        if (int code = volume.Start(devicePath)) return code;
        byCluster = clusterFlag == 1;
        if (byCluster && !on.ValidCluster(start.QuadPart)) return rc::kReadFailed;
    }

    // A first cluster names a found file: its copy is what RecoverForPreview saves of it.
    const int copied = byCluster ? on.CopyFoundFile(uint32_t(start.QuadPart), length, copy.Get(),
                                                    rawpreview::kChunkSectors, rawpreview::CopyRule())
                                 : rawpreview::CopyToTemporary(on.m_Sector.m_Dio.m_hDevice, start.QuadPart,
                                                               on.m_wBytesPerSector, length, copy.Get());
    copy.Close();
    if (copied != rc::kOk) {
        if (copied == rc::kFileWriteFailed && !rules.keepCopy) ::unlink(tempPath);
        return copied;
    }

    const int answer = rawpreview::AskPictrel(tempPath, ThumbInfo, m_pPreviewFunction);
    const int result = answer == pictrel::kUseDecoder ? rawpreview::MakeRawThumbnail(tempPath) : answer;
    if (!rules.keepCopy) ::unlink(tempPath);
    if (callback) callback(&ThumbInfo);
    return rules.answerAfterCopy ? result : rc::kOk;
}
