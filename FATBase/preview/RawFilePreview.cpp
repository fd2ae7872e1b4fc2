// CFATFileSystem::RawFilePreview, the raw-photo preview of the FAT plug-ins that preview, and the plug-in's
// preview result ThumbInfo.
//
// Implementation notes:
// - Steps: copy the file's sectors into the temporary copy, ask Pictrel, fall back to LibRaw when it
//   answers 5555, delete the copy, report ThumbInfo through the callback, close the source.
// - Every way out closes what this call opened: the temporary copy's descriptor always, the source also
//   after a read that answered 23 twice (the copy is then left in place and no callback is made).
// - A copy that cannot be written is removed again and the preview ends with 7, without a callback.
#include "FATFileSystem.h"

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
    if (length == 0) return rc::kOk;
    Descriptor copy(rawpreview::OpenTemporaryCopy(tempPath));
    if (copy.Get() < 0) return rc::kOk;

    m_pszDevicePath = devicePath ? InternDevicePath(devicePath) : nullptr;
    const bool physicalDrive = devicePath && std::strcmp(devicePath, "*") == 0;
    uint32_t bytesPerSector = 512;
    uint64_t startSector = start.QuadPart;
    if (physicalDrive) {
        CSector fresh(drive, start);
        if (int code = AdoptSource(fresh)) return code;
        m_Sector.UpdateSectorSize(512); // no boot sector; the start is a sector whatever the flag says
    } else {
        CSector fresh(m_pszDevicePath);
        if (int code = AdoptSource(fresh)) return code;
        if (int code = ReadBootSector()) {
            m_Sector.m_Dio.Close();
            return code;
        }
        bytesPerSector = m_Bpb.bytesPerSector;
        if (clusterFlag == 1) {
            if (!ValidCluster(start.QuadPart)) {
                m_Sector.m_Dio.Close();
                return rc::kReadFailed;
            }
            startSector = GetFirstSectorOfTheCluster(start);
        }
    }

    const int copied = rawpreview::CopySectors(m_Sector, startSector, bytesPerSector, length, copy.Get());
    if (copied != rc::kOk) {
        copy.Close();
        if (copied == rc::kFileWriteFailed) ::unlink(tempPath);
        m_Sector.m_Dio.Close();
        return copied;
    }
    copy.Close();

    const int answer = rawpreview::AskPictrel(tempPath, ThumbInfo, m_pPreviewFunction);
    const int result = answer == pictrel::kUseDecoder ? rawpreview::MakeRawThumbnail(tempPath) : answer;
    ::unlink(tempPath);
    if (callback) callback(&ThumbInfo);
    m_Sector.m_Dio.Close();
    return result;
}
