// The HFS bundle's plug-in object theApp and its exported functions: the plug-in interface every
// file-system plug-in shares (PluginExports.h), and the whole-disk scan, which is the Fat32 plug-in's and
// does nothing here.
#include "HfsApp.h"
#include "PluginExports.h"

CHfsApp theApp;

QUENLO_FAT_PLUGIN_EXPORTS(theApp)

extern "C" {

int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount, CStringA label,
                       uint32_t startSector, AdvScanCallback callback) {
    return plugin::Guarded(0, [&] {
        CStringA local(label);
        return theApp.PhysicalSectorScan(diskNumber, bytesPerSector, sectorCount, local, startSector,
                                         callback);
    });
}

} // extern "C"
