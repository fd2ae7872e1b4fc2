// CFATFileSystem::WritableSource: reopening the start's source read-write for an in-place change.
#include "WritableSource.h"

#include "DeviceOpen.h"
#include "PluginMessages.h"

#include <unistd.h>

int CFATFileSystem::WritableSource::Open() {
    // A repeated call must stop here: a second swap would store the read-write descriptor in
    // readOnly_ and lose the original.
    if (writable_ >= 0) return rc::kOk;
    const char* path = fs_.m_wMode == kModeDevice  ? fs_.m_pszDevicePath
                       : fs_.m_wMode == kModeImage ? fs_.m_strSourceName.GetString()
                                                   : nullptr;
    CDio& source = fs_.m_Sector.m_Dio;
    if (!path || !*path || !source.IsOpen()) return rc::kSectorWriteFailed;
    int fd = -1;
    if (platform::ReopenForWriting(path, source.m_hDevice, &fd) != 0) return rc::kSectorWriteFailed;
    // Members change only after the reopen succeeded, so a failed Open leaves writable_ at -1 and
    // the destructor does nothing.
    readOnly_ = source.m_hDevice;
    writable_ = fd;
    source.m_hDevice = writable_;
    return rc::kOk;
}

CFATFileSystem::WritableSource::~WritableSource() {
    if (writable_ < 0) return;
    // Restored before the close, so the source never holds a closed descriptor.
    fs_.m_Sector.m_Dio.m_hDevice = readOnly_;
    ::close(writable_);
}
