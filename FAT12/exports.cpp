// The FAT12 bundle's exported functions: the exports every FAT plug-in shares (PluginExports.h) on theApp,
// whose raw-photo preview and undelete are FAT12's own, and DllMain, which nothing calls. (ThumbInfo, the
// exported preview result, is defined with the preview.)
#include "Fat12App.h"
#include "PluginExports.h"

QUENLO_FAT_PLUGIN_EXPORTS(theApp)

extern "C" {

// The loader entry of the plug-in format; answers 1 (success) for any reason.
QUENLO_EXPORT int DllMain(int /*instance*/, unsigned long /*reason*/, void* /*reserved*/) {
    return 1;
}

} // extern "C"
