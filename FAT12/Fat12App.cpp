// The FAT12 plug-in object and its one global instance.
#include "Fat12App.h"

CFAT12PlugInApp theApp;

CFAT12PlugInApp::CFAT12PlugInApp() = default;
CFAT12PlugInApp::~CFAT12PlugInApp() = default;
