// The exported functions of the recovery core (Lintavel), declared once from their function types in
// CoreTypes.h, so the declarations and the types callers bind with cannot drift apart. For the core's own
// exports.cpp only: the plug-ins export functions of their own under some of the same names (ScanDrive,
// QuickScan, SectorScan ...), so no unit may see these and PluginApi.h together; everyone else binds
// through the coreapi types.
//
// The core also exports the disk-access interface, declared in DiskAccessApi.h.
#pragma once

#include "CoreTypes.h"
#include "DiskAccessApi.h"
#include "QuenloExport.h"

#include <type_traits>

// Every export of the core, X(name), where coreapi::name##Fn is its type.
#define QUENLO_CORE_EXPORTS(X)                                                                               \
    X(Initialise)                                                                                            \
    X(GetFileStruct)                                                                                         \
    X(ScanDrive)                                                                                             \
    X(QuickScan)                                                                                             \
    X(SectorScan)                                                                                            \
    X(PhysicalSectorScan)                                                                                    \
    X(QL_ScanSector)                                                                                         \
    X(QL_QuickScan)                                                                                          \
    X(QL_ScanForDeletedFiles)                                                                                \
    X(QL_RecoverDeletedFiles)                                                                                \
    X(RecoverForPreview)                                                                                     \
    X(QL_RecoverFileFromSector)                                                                              \
    X(RecoverFromKnownCluster)                                                                               \
    X(QL_RecoverDeletedPhysicalFiles)                                                                        \
    X(RecoverDeletedPhysicalFiles)                                                                           \
    X(RecoverFilePhysical)                                                                                   \
    X(QL_RecoverFileFromPhysical)                                                                            \
    X(UndeleteFile)                                                                                          \
    X(QL_RecoverFileInplace)                                                                                 \
    X(GetClusterChain)                                                                                       \
    X(RawFilePreview)                                                                                        \
    X(QL_RawFilePreview)                                                                                     \
    X(RawPreview)                                                                                            \
    X(QL_RawPreview)                                                                                         \
    X(QL_PhysicalDriveRecovery)                                                                              \
    X(QL_PauseEvent)                                                                                         \
    X(QL_PausePhysicalEvent)                                                                                 \
    X(QL_PauseQuickScan)                                                                                     \
    X(QL_CancelEvent)                                                                                        \
    X(QL_WipeDrive)                                                                                          \
    X(QL_CallFormatDrive)                                                                                    \
    X(QL_FreeMemory)                                                                                         \
    X(QL_FreeQuickMemory)                                                                                    \
    X(QL_FreeNTFSMemory)                                                                                     \
    X(OV_ReadVolume)                                                                                         \
    X(RefreshVolume)                                                                                         \
    X(FATDriveCount)                                                                                         \
    X(QL_PysicalVolumeList)                                                                                  \
    X(QL_PysicalRefreshVolume)                                                                               \
    X(QL_IsDriveDiskImage)                                                                                   \
    X(ScanDisk)                                                                                              \
    X(QL_ScanPartition)                                                                                      \
    X(ScanDiskForPartitions)                                                                                 \
    X(QL_EnumeratePartitions)                                                                                \
    X(GetPartitions)                                                                                         \
    X(QL_Recoverability)                                                                                     \
    X(CreateImage)                                                                                           \
    X(QL_CreateImage)                                                                                        \
    X(QL_SecureDelete)                                                                                       \
    X(QL_SecureDeleteFile)                                                                                   \
    X(QL_SecureDeleteFolder)                                                                                 \
    X(ThreadProcQuickScan)                                                                                   \
    X(ThreadProcScanDrive)                                                                                   \
    X(ThreadProcSectorScan)                                                                                  \
    X(ThreadProcWipe)                                                                                        \
    X(ThreadProc)                                                                                            \
    X(ThreadProcCreateImage)                                                                                 \
    X(ThreadProcPhysicalSectorScan)                                                                          \
    X(ThreadProcScanDisk)                                                                                    \
    X(ThreadProcScanDiskForPartitions)                                                                       \
    X(QL_CTimeToStr)                                                                                         \
    X(QL_WriteToRegistry)                                                                                    \
    X(QL_ReadFromRegistry)                                                                                   \
    X(QL_WriteNoPasses)                                                                                      \
    X(QL_ReadNoPasses)                                                                                       \
    X(testC)                                                                                                 \
    X(testW)                                                                                                 \
    X(readCfileStream)                                                                                       \
    X(readWfileStream)

extern "C" {
// Each coreapi type is a pointer to a function, so the pointer is stripped first: a function type
// followed by a name declares a function, while the pointer type itself would declare a variable.
// For GetFileStruct the paste gives coreapi::GetFileStructFn, int (*)(), and the line becomes an
// exported int GetFileStruct(). The paste works only if the alias is spelled exactly as the export
// plus Fn. A function type can declare but not define, so each definition must write out its
// parameters; with C linkage, one whose parameters or return type differ from the alias is
// rejected wherever this declaration is visible.
#define QUENLO_CORE_DECLARE(name) QUENLO_EXPORT std::remove_pointer_t<coreapi::name##Fn> name;
// Expands to one declaration per list entry; the semicolon comes from the macro, so none follows
// here. A new export needs both an alias in coreapi and an entry in the list: an entry without its
// alias fails to compile at this point, but an alias without an entry passes silently and leaves
// the function undeclared. The surrounding extern "C" keeps the names unmangled, so that dlsym
// finds them by the listed spelling, and therefore no name can be overloaded. It changes linkage
// only: parameters such as a CStringA by value are still passed by the C++ rules, so callers must
// bind with the same class layout.
QUENLO_CORE_EXPORTS(QUENLO_CORE_DECLARE)
#undef QUENLO_CORE_DECLARE
} // extern "C"
