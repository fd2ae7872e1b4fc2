// The plug-in interface as a binder sees it: one function type per export, one slot per function, and the
// one {name, slot} table every binder goes through (the core, the tests, the benchmarks). Binders include
// this header only; the declarations of the exports themselves (PluginApi.h) are for the plug-ins, since
// the core exports functions of its own under some of the same names.
//
// Threads, the same for every plug-in (Fat32, Fat16, Fat12, HFS). Every export runs to its end on the
// caller's thread and makes its callbacks on that thread. A scan (ScanDrive and ScanDisk, QuickScan,
// SectorScan, PhysicalSectorScan) runs on one thread while another thread may call CallPauseScan and
// PauseQuickScan (the scan's state word: 0 run, 1 pause, 2 stop; the quick scan's pause byte), and
// RecoverForPreview, GetClusterChain, CheckCrossLinks, RawFilePreview and CheckFileInFAT, which work on a
// volume of their own and change nothing the scan uses. While a scan runs, every other export answers 101
// and changes nothing (the starts InitialisePlugInD, InitialisePlugInI, InitialisePlugInP,
// InitialisePlugInPhy and InitRawPreview, DeInitializePlugIn, RecoverFromKnownCluster,
// PhysicalDriveRecover, RecoverFilePhysical, RecoverFile, and a second scan); GetNumRootDirEntries, whose
// answer is a count, answers 0. The state word and the pause byte are cleared when a scan returns (after
// its last message); the FAT plug-ins' InitialisePlugInD clears the state word too, the HFS starts leave it
// alone. No scan clears them when it starts, and no save, preview or lookup touches them. So a stop given
// before a scan starts stops that scan at its first check, and a stop given during a scan never reaches the
// next one.
#pragma once

#include "CString.h"
#include "PluginCallbacks.h"
#include "ScanRecords.h"
#include "ULargeInteger.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// ---- Function types
// ----------------------------------------------------------------------------------------
using InitialisePlugInDFn = int (*)(char*, FileFoundCallback);
using InitialisePlugInIFn = int (*)(CStringA, FileFoundCallback);
using InitialisePlugInPFn = int (*)(int, _ULARGE_INTEGER, AdvScanFileCallback);
using InitialisePlugInPhyFn = int (*)(char*, int, int, FileFoundCallback);
using InitRawPreviewFn = int (*)(char*, int, FileFoundCallback);
using DeInitializePlugInFn = int (*)();
using ScanDriveFn = int (*)();
using ScanDiskFn = int (*)();
using QuickScanFn = int (*)(char*, QuickScanCallback);
using SectorScanFn = int (*)(char*, AdvScanCallback);
using PhysicalSectorScanFn = int (*)(int, int, uint32_t, CStringA, uint32_t, AdvScanCallback);
using GetNumRootDirEntriesFn = int (*)();
using CallPauseScanFn = int (*)(int);
using PauseQuickScanFn = int (*)(int);
using RecoverForPreviewFn = int (*)(_ULARGE_INTEGER, CStringA, uint32_t, char*, CStringA, uint32_t);
using RecoverFromKnownClusterFn = int (*)(CStringA, _ULARGE_INTEGER, uint32_t, _ULARGE_INTEGER, uint32_t,
                                          uint32_t);
using RecoverFilePhysicalFn = int (*)(CStringA, _tagFindAdvScanFileStruct*);
using PhysicalDriveRecoverFn = int (*)(char*, int, int, int, CStringA, _ULARGE_INTEGER, uint32_t,
                                       _ULARGE_INTEGER, uint32_t, uint32_t);
using RecoverFileFn = int (*)(CStringA, CStringA, unsigned char, uint32_t, short, CStringA, CStringA,
                              _ULARGE_INTEGER, uint32_t, uint32_t, _ULARGE_INTEGER, const char*);
using RawFilePreviewFn = int (*)(_ULARGE_INTEGER, const char*, uint32_t, unsigned short, char*, const char*,
                                 uint32_t, int, ThumbCallback);
using GetClusterChainFn = int (*)(char*, CStringA, _ULARGE_INTEGER&, uint32_t&, CStringA&);
using CheckCrossLinksFn = int (*)(_ULARGE_INTEGER, CStringA, uint32_t, short, short&, CStringA&, uint32_t&);
using CheckFileInFATFn = int (*)(_ULARGE_INTEGER, CStringA, uint32_t, CStringA&);
// Looked up by the core for an NTFS plug-in, which no bundle is: their slots always stay null.
using InitialisePlugInDUFn = int (*)(char*, void*);
using NTFSGetNumMFTRecordsFn = uint64_t (*)();

// Every bindable plug-in function, X(name), where name##Fn is its type.
#define QUENLO_PLUGIN_FUNCTIONS(X)                                                                           \
    X(InitialisePlugInD)                                                                                     \
    X(InitialisePlugInI)                                                                                     \
    X(InitialisePlugInP)                                                                                     \
    X(InitialisePlugInPhy)                                                                                   \
    X(InitRawPreview)                                                                                        \
    X(DeInitializePlugIn)                                                                                    \
    X(ScanDrive)                                                                                             \
    X(ScanDisk)                                                                                              \
    X(QuickScan)                                                                                             \
    X(SectorScan)                                                                                            \
    X(PhysicalSectorScan)                                                                                    \
    X(GetNumRootDirEntries)                                                                                  \
    X(CallPauseScan)                                                                                         \
    X(PauseQuickScan)                                                                                        \
    X(RecoverForPreview)                                                                                     \
    X(RecoverFromKnownCluster)                                                                               \
    X(RecoverFilePhysical)                                                                                   \
    X(PhysicalDriveRecover)                                                                                  \
    X(RecoverFile)                                                                                           \
    X(RawFilePreview)                                                                                        \
    X(GetClusterChain)                                                                                       \
    X(CheckCrossLinks)                                                                                       \
    X(CheckFileInFAT)

// Names a binder looks up that no plug-in exports, X(name) as above.
#define QUENLO_PLUGIN_UNEXPORTED_FUNCTIONS(X)                                                                \
    X(InitialisePlugInDU)                                                                                    \
    X(NTFSGetNumMFTRecords)

// One slot per plug-in function, named as the export; null until bound, null when the bundle lacks it.
struct PluginFunctions {
#define QUENLO_PLUGIN_SLOT(name) name##Fn name = nullptr;
    QUENLO_PLUGIN_FUNCTIONS(QUENLO_PLUGIN_SLOT)
    QUENLO_PLUGIN_UNEXPORTED_FUNCTIONS(QUENLO_PLUGIN_SLOT)
#undef QUENLO_PLUGIN_SLOT
};

// The {name, slot} table: store() writes a looked-up symbol (null included) into the row's slot, isBound()
// tells whether the slot holds a function, exported whether some plug-in exports the name.
struct PluginFunctionRow {
    const char* name;
    void (*store)(PluginFunctions& slots, void* symbol);
    bool (*isBound)(const PluginFunctions& slots);
    bool exported;
};

inline constexpr PluginFunctionRow kPluginFunctionTable[] = {
#define QUENLO_PLUGIN_ROW(name, exported)                                                                    \
    {#name, [](PluginFunctions& slots, void* symbol) { slots.name = reinterpret_cast<name##Fn>(symbol); },   \
     [](const PluginFunctions& slots) { return slots.name != nullptr; }, exported},
#define QUENLO_PLUGIN_EXPORTED_ROW(name) QUENLO_PLUGIN_ROW(name, true)
#define QUENLO_PLUGIN_UNEXPORTED_ROW(name) QUENLO_PLUGIN_ROW(name, false)
    // clang-format off
    QUENLO_PLUGIN_FUNCTIONS(QUENLO_PLUGIN_EXPORTED_ROW)
    QUENLO_PLUGIN_UNEXPORTED_FUNCTIONS(QUENLO_PLUGIN_UNEXPORTED_ROW)
// clang-format on
#undef QUENLO_PLUGIN_UNEXPORTED_ROW
#undef QUENLO_PLUGIN_EXPORTED_ROW
#undef QUENLO_PLUGIN_ROW
};

// The row of an export name, or null for a name the plug-in interface does not have.
inline const PluginFunctionRow* FindPluginFunctionRow(const char* name) {
    for (const PluginFunctionRow& row : kPluginFunctionTable)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

// Looks up every name of the table with lookup(name) (a void* or null) and stores the result in its slot.
// Returns how many slots of exported names stay null.
template <class Lookup> int BindPluginFunctions(PluginFunctions& slots, Lookup&& lookup) {
    int missing = 0;
    for (const PluginFunctionRow& row : kPluginFunctionTable) {
        row.store(slots, lookup(row.name));
        if (row.exported && !row.isBound(slots)) ++missing;
    }
    return missing;
}

// The first of `names` whose slot is null (a name the table does not have counts too), or null when every
// one is bound: a binder that needs some functions names the one that is missing.
inline const char* FirstUnboundFunction(const PluginFunctions& slots,
                                        std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const PluginFunctionRow* row = FindPluginFunctionRow(name);
        if (!row || !row->isBound(slots)) return name;
    }
    return nullptr;
}
