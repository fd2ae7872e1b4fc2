// CFat16App: the FAT16 plug-in object, the FAT16 engine with the plug-in objects' pass-throughs. Its one
// global instance `theApp` is built when the bundle is loaded and destroyed when it is unloaded. The
// raw-photo preview is the one operation it answers itself: FAT16 volumes are not previewed, so it does
// nothing.
#pragma once

#include "FAT16FileSystem.h"
#include "PlugInApp.h"

class CFat16App : public CFatPlugInApp<CFAT16FileSystem> {
public:
    CFat16App();
    ~CFat16App() override;

    // Does nothing and answers 0; no callback is called.
    int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t unused1,
                       unsigned short clusterFlag, char* devicePath, const char* unused2, uint32_t length,
                       int drive, ThumbCallback callback);
};

extern CFat16App theApp;
