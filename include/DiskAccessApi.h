// The disk-access interface: flat functions over file descriptors, exported under these names by every
// plug-in, by the core and by the Sectrel bundle (which consists of this interface alone). This is the one
// declaration of each; every bundle and every binder includes it.
//
// Results are 0 or the system's error number unless a function says otherwise. Sector N lies at byte
// N x g_wBytesPerSector, computed in 64 bits.
#pragma once

#include "QuenloExport.h"
#include "ULargeInteger.h"

#include <cstdint>

extern "C" {

// Sector size of this bundle: 512 when the bundle is loaded, changed only by SetSectorSize.
QUENLO_EXPORT extern uint32_t g_wBytesPerSector;
// Library handle released by CloseDiscRaw; nothing in the system sets it.
QUENLO_EXPORT extern void* g_hinstPlugInLib;

// Opens a device node (or image file, or "/dev/disk"+N) read-only; stores the descriptor or -1.
QUENLO_EXPORT int OpenDriveRaw(const char* path, int* handle);
QUENLO_EXPORT int CloseDriveRaw(int handle);
// Reads g_wBytesPerSector bytes of one sector. Bytes behind the end of the medium read as zeros (result 0).
QUENLO_EXPORT int ReadSector(int handle, _ULARGE_INTEGER sector, unsigned char* buffer);
// Reads `length` bytes starting at the sector; zero-fills behind the end of the medium.
QUENLO_EXPORT int ReadSector_Ext(int handle, _ULARGE_INTEGER sector, unsigned char* buffer,
                                 unsigned long length);
QUENLO_EXPORT void SetSectorSize(unsigned long size);
// Opens a file for reading and writing, creating it (0644) when missing; stores the descriptor or 0.
QUENLO_EXPORT int OpenImage(const char* path, int* handle);
// Returns close's own result: 0, or -1 on failure.
QUENLO_EXPORT int CloseImage(int handle);
// Stores one sector of g_wBytesPerSector bytes; kind 0x2000 a FAT sector, 0x4000 a directory sector.
QUENLO_EXPORT int WriteSector(int handle, _ULARGE_INTEGER sector, unsigned char* buffer, unsigned short kind);

// Second names of the working functions.
QUENLO_EXPORT int OpenDriveRaw9x(const char* path, int* handle);
QUENLO_EXPORT int CloseDriveRaw9x(int handle);
QUENLO_EXPORT int ReadSector9x(int handle, _ULARGE_INTEGER sector, unsigned char* buffer);
QUENLO_EXPORT int ReadSectorNT_Ext(int handle, _ULARGE_INTEGER sector, unsigned char* buffer,
                                   unsigned long length);
QUENLO_EXPORT int WriteSector9x(int handle, _ULARGE_INTEGER sector, unsigned char* buffer,
                                unsigned short kind);

// Entries that do little or nothing on this platform.
QUENLO_EXPORT int OpenDiscRaw(int drive, int* handle);
QUENLO_EXPORT int ReadPhysicalSector(int handle, _ULARGE_INTEGER sector, unsigned char* buffer, int count);
QUENLO_EXPORT int ReadSectorImage(int handle, _ULARGE_INTEGER sector, unsigned char* buffer);
QUENLO_EXPORT int WriteSectorImage(int handle, _ULARGE_INTEGER sector, unsigned char* buffer);
QUENLO_EXPORT int GetDiscParameters();
QUENLO_EXPORT int CloseDiscRaw();
QUENLO_EXPORT int CloseDiscRaw9x();
QUENLO_EXPORT int ReadDiskGeometry();
QUENLO_EXPORT int ReadDiskGeometry9x();
QUENLO_EXPORT int LockVolume9x();
QUENLO_EXPORT int UnlockVolume9x();

} // extern "C"

// Function types for binding the interface by name (the core's file-system detection).
using OpenDriveRawFn = int (*)(const char*, int*);
using CloseDriveRawFn = int (*)(int);
using ReadSectorFn = int (*)(int, _ULARGE_INTEGER, unsigned char*);
using SetSectorSizeFn = void (*)(unsigned long);
