// CFATFileSystem::SideVolume: the volume of its own of an operation that may run beside a scan.
#include "SideVolume.h"

CFATFileSystem::SideVolume::SideVolume(const CFATFileSystem& engine)
    : engine_(engine.NewEngineOfTheSameType()) {
    engine_->m_Sector.m_Dio.m_bSetsBundleSectorSize = false;
}

CFATFileSystem::SideVolume::~SideVolume() {
    engine_->CloseSource();
}

int CFATFileSystem::SideVolume::Start(char* devicePath) {
    return engine_->Initialize(devicePath, nullptr);
}

int CFATFileSystem::SideVolume::StartDrive(int drive, _ULARGE_INTEGER startSector) {
    CSector fresh(drive, startSector);
    const int opened = engine_->AdoptSource(fresh);
    engine_->m_wBytesPerSector = 512;
    engine_->m_Sector.UpdateSectorSize(512);
    return opened;
}
