// CHfsFileSystem: the HFS engine. It finds files on HFS, HFS+, HFSX and wrapped HFS+ volumes only by
// carving the starts of the free allocation blocks: it reads the volume's header and allocation bitmap
// (HfsVolume.h), walks the blocks with the shared carving loop in its block view, and saves carved files
// with the engine base's saver. It reads no catalog, extents-overflow file or journal.
//
// Built on the neutral engine base (source, callbacks, pause word, message senders, device probe, known
// headers, the signature scans' end, the bounded saver of carved files). Every read goes through the
// engine's sector source, which counts its positions in 512-byte sectors of its own. The starts only open
// a source: they read no header, send nothing and leave the pause word alone; the scan opens its own
// source and holds the engine base's ScanTurn (the pause word is cleared when it returns). While the scan
// runs, every operation on the engine's one source answers 101 and touches nothing.
#pragma once

#include "HfsVolume.h"
#include "PluginEngine.h"

#include <cstdint>
#include <vector>

class CHfsFileSystem : public CPluginEngine {
public:
    CHfsFileSystem();
    ~CHfsFileSystem();

    // ---- Starts: each opens a source read-only and returns the open's result (101 while a scan runs). --
    // Mode 0 on a device path (kept by the engine).
    int Initialize(char* devicePath, FileFoundCallback callback);
    // Mode 1 on an image file.
    int Initialize(CStringA imagePath, FileFoundCallback callback);
    // Mode 2 on a physical drive from a start sector.
    int Initialize(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback);

    // ---- The volume (the source must be open). ----------------------------------------------------------
    // Reads the header at byte 1024 (and a wrapper's embedded header) and the allocation bitmap of the
    // blocks that lie on the source. 0; 3 when a header read fails; 4 when the volume is none this engine
    // scans (the volume values are then empty).
    int ParseHeaderForHFS();
    // The first 512-byte sector of allocation block `block` on the source.
    uint64_t GetFirstSecotrOfBlockNumber(_ULARGE_INTEGER block) const;
    // 1 when the block is in use, 0 when it is free or its bit is not loaded.
    int checkIfBlockUsed(_ULARGE_INTEGER block) const;
    const hfs::Volume& VolumeLayout() const { return m_Volume; }
    const std::vector<uint8_t>& AllocationBitmap() const { return m_AllocationBitmap; }

    // ---- The deep scan. ---------------------------------------------------------------------------------
    // Opens devicePath, parses the header (its 3 or 4, or the open's error, come back before any message),
    // sends the range in blocks, carves the free blocks and ends with "finished adv Scan" or, when the
    // device went away, "disconnected". 0, 8 (known headers), 102 (stopped with a file pending), a
    // device-gone code, or the last failed probe read of the recognition; 101 while a scan runs.
    int SectorScan(char* devicePath, AdvScanCallback callback);
    // The block loop: blocks 1 to m_dwTotalBlocks - 1, only the first sector of each free one examined.
    uint32_t ReadAndScanClustersForHFS();

    // ---- Saving and checks. -----------------------------------------------------------------------------
    // A carved file is saved by the engine base's RecoverFromKnownCluster, in the working size of 512.
    // A whole-disk carved file is the Fat32 plug-in's: 101.
    int RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record);
    // No directory tree: 0 with the outputs 0 and empty; opens nothing.
    int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,
                        uint32_t& entryOffset, CStringA& chain);
    // The FAT type text "0 " of an engine without FAT: with flag 1 status 101 and chain "0 "; otherwise
    // count = size / 512 rounded up and "0 " put in front of chain, status untouched. Always 0.
    int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag,
                        short& status, CStringA& chain, uint32_t& count);

    // ---- Volume values of the last parse. ---------------------------------------------------------------
    uint32_t m_dwTotalBlocks = 0; // blocks the scan covers: the header's count, bounded by the source
    uint32_t m_dwBlockSize = 0;   // allocation block size in bytes

private:
    // Gives the source just opened (`opened` 0) positions in 512-byte sectors of its own; returns `opened`.
    int InHfsSectors(int opened);
    // One 512-byte sector of the source into `out`; the read's result, `out` zero-filled when it failed.
    int ReadOneSector(uint64_t sector, std::span<uint8_t, hfs::kSectorBytes> out);
    // The bitmap bytes of the m_dwTotalBlocks blocks, from where the volume keeps them; what cannot be
    // read stays zero (free).
    void LoadAllocationBitmap();

    hfs::Volume m_Volume;
    std::vector<uint8_t> m_AllocationBitmap;
};
