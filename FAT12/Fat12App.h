// CFAT12PlugInApp: the FAT12 plug-in object, the FAT12 engine with the plug-in objects' pass-throughs. Its
// one global instance `theApp` is built when the bundle is loaded and destroyed when it is unloaded.
#pragma once

#include "FAT12FileSystem.h"
#include "PlugInApp.h"

class CFAT12PlugInApp : public CFatPlugInApp<CFAT12FileSystem> {
public:
    CFAT12PlugInApp();
    ~CFAT12PlugInApp() override;
};

extern CFAT12PlugInApp theApp;
