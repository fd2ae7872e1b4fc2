// The export forwarders of the plug-ins: the guard every export runs its call in, and the exported functions
// the FAT plug-ins share, each a thin forwarder to the plug-in object.
//
// - Guarded catches everything, so no exception leaves a bundle: a failure there returns the export's own
//   failure code (3 for the starts and scans, as memory exhaustion in the middle of a scan counts as a
//   failed read). Every plug-in's exports run in it, the HFS plug-in's too.
// - QUENLO_FAT_PLUGIN_EXPORTS(app) defines the shared exports on the plug-in object `app` (the bundle's
//   theApp); a bundle's exports.cpp uses it once and adds only the exports that are its own. Every
//   forwarder reaches the engine through the plug-in object by plain member calls, so an operation that a
//   FAT type or its plug-in object declares anew is the one that runs. A CStringA argument is copied once
//   into a local before the call.
#pragma once

#include "CString.h"
#include "ExportGuard.h"
#include "PluginApi.h"
#include "PluginMessages.h"

#include <thread>

namespace plugin {
using ::Guarded; // the one guard of every bundle's exports (ExportGuard.h)
} // namespace plugin

// The exports of every FAT plug-in, on the plug-in object `app`.
#define QUENLO_FAT_PLUGIN_EXPORTS(app)                                                                       \
    extern "C" {                                                                                             \
    int InitialisePlugInD(char* devicePath, FileFoundCallback callback) {                                    \
        return plugin::Guarded(rc::kReadFailed, [&] { return app.Initialize(devicePath, callback); });       \
    }                                                                                                        \
    int InitialisePlugInI(CStringA imagePath, FileFoundCallback callback) {                                  \
        return plugin::Guarded(rc::kReadFailed, [&] {                                                        \
            CStringA local(imagePath);                                                                       \
            return app.Initialize(local, callback);                                                          \
        });                                                                                                  \
    }                                                                                                        \
    int InitialisePlugInP(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback) {            \
        return plugin::Guarded(rc::kReadFailed,                                                              \
                               [&] { return app.Initialize(drive, startSector, callback); });                \
    }                                                                                                        \
    int DeInitializePlugIn() {                                                                               \
        return plugin::Guarded(rc::kReadFailed, [&] { return app.DeInitialize(); });                         \
    }                                                                                                        \
    int ScanDrive() {                                                                                        \
        return plugin::Guarded(rc::kReadFailed, [&] { return app.ScanDrive(); });                            \
    }                                                                                                        \
    int ScanDisk() {                                                                                         \
        return ScanDrive();                                                                                  \
    }                                                                                                        \
    int QuickScan(char* devicePath, QuickScanCallback callback) {                                            \
        return plugin::Guarded(rc::kReadFailed, [&] { return app.QuickScan(devicePath, callback); });        \
    }                                                                                                        \
    int SectorScan(char* devicePath, AdvScanCallback callback) {                                             \
        return plugin::Guarded(rc::kReadFailed, [&] { return app.SectorScan(devicePath, callback); });       \
    }                                                                                                        \
    int CallPauseScan(int state) {                                                                           \
        return plugin::Guarded(0, [&] {                                                                      \
            std::this_thread::yield(); /* a zero-length sleep: lets the scan thread run first */             \
            app.SetPauseContinueStop(state);                                                                 \
            return 0;                                                                                        \
        });                                                                                                  \
    }                                                                                                        \
    int PauseQuickScan(int state) {                                                                          \
        return plugin::Guarded(0, [&] {                                                                      \
            std::this_thread::yield(); /* two zero-length sleeps: let the scan thread run first */           \
            std::this_thread::yield();                                                                       \
            app.SetQuickScanPause(static_cast<uint8_t>(state & 0xFF));                                       \
            return 0;                                                                                        \
        });                                                                                                  \
    }                                                                                                        \
    int RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t unused1,               \
                          char* devicePath, CStringA unused2, uint32_t size) {                               \
        return plugin::Guarded(rc::kCannotSave, [&] {                                                        \
            CStringA output(outputPath), other(unused2);                                                     \
            return app.RecoverForPreview(firstCluster, output, unused1, devicePath, other, size);            \
        });                                                                                                  \
    }                                                                                                        \
    int RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER unused1, uint32_t unused2,              \
                                _ULARGE_INTEGER startSector, uint32_t unused3, uint32_t size) {              \
        return plugin::Guarded(rc::kCannotSave, [&] {                                                        \
            CStringA output(outputPath);                                                                     \
            return app.RecoverFromKnownCluster(output, unused1, unused2, startSector, unused3, size);        \
        });                                                                                                  \
    }                                                                                                        \
    int RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record) {                        \
        return plugin::Guarded(rc::kCannotSave, [&] {                                                        \
            CStringA output(outputPath);                                                                     \
            return app.RecoverFilePhysical(output, record);                                                  \
        });                                                                                                  \
    }                                                                                                        \
    int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t unused1,    \
                    short unused2, CStringA unused3, CStringA unused4, _ULARGE_INTEGER entrySector,          \
                    uint32_t entryOffset, uint32_t sectorCount, _ULARGE_INTEGER firstCluster,                \
                    const char* wideLongName) {                                                              \
        return plugin::Guarded(rc::kReadFailed, [&] {                                                        \
            CStringA name(shortName), text(longName), third(unused3), fourth(unused4);                       \
            return app.RecoverFile(name, text, singleCluster, unused1, unused2, third, fourth, entrySector,  \
                                   entryOffset, sectorCount, firstCluster, wideLongName);                    \
        });                                                                                                  \
    }                                                                                                        \
    int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,                   \
                        uint32_t& entryOffset, CStringA& chain) {                                            \
        return plugin::Guarded(rc::kReadFailed, [&] {                                                        \
            CStringA path(filePath);                                                                         \
            return app.GetClusterChain(devicePath, path, entrySector, entryOffset, chain);                   \
        });                                                                                                  \
    }                                                                                                        \
    int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag,            \
                        short& status, CStringA& chain, uint32_t& count) {                                   \
        return plugin::Guarded(rc::kStopped, [&] {                                                           \
            CStringA text(unused);                                                                           \
            return app.CheckCrossLinks(firstCluster, text, size, flag, status, chain, count);                \
        });                                                                                                  \
    }                                                                                                        \
    int CheckFileInFAT(_ULARGE_INTEGER, CStringA, uint32_t, CStringA&) {                                     \
        return 0;                                                                                            \
    }                                                                                                        \
    int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t unused1,                        \
                       unsigned short clusterFlag, char* devicePath, const char* unused2, uint32_t length,   \
                       int drive, ThumbCallback callback) {                                                  \
        return plugin::Guarded(rc::kReadFailed, [&] {                                                        \
            return app.RawFilePreview(start, tempPath, unused1, clusterFlag, devicePath, unused2, length,    \
                                      drive, callback);                                                      \
        });                                                                                                  \
    }                                                                                                        \
    } /* extern "C" */
