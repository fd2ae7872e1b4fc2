// The FAT16 bundle's exported functions: the exports every FAT plug-in shares (PluginExports.h) on theApp,
// and the preview result ThumbInfo, which the FAT16 bundle exports but never fills.
#include "Fat16App.h"
#include "PluginExports.h"

QUENLO_FAT_PLUGIN_EXPORTS(theApp)

ThumbInformation ThumbInfo;
