// CFat32App: the Fat32 plug-in object, the FAT32 engine with the plug-in objects' pass-throughs. Its one
// global instance `theApp` is built when the bundle is loaded and destroyed when it is unloaded.
#pragma once

#include "FAT32FileSystem.h"
#include "PlugInApp.h"

class CFat32App : public CFatPlugInApp<CFAT32FileSystem> {
public:
    CFat32App();
    ~CFat32App() override;
};

extern CFat32App theApp;
