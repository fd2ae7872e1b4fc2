// CPluginEngine: what every file-system engine of a plug-in shares, the FAT engines and one without a boot
// sector or directory walks alike: the sector source of the volume or disk being worked on, the start mode
// and paths, the callbacks of the current operation, the pause word and the quick-scan pause byte, the
// message senders, the device probe, the known-header list with the carving results, the end that both
// signature scans share, and the savers of carved files.
//
// The class is the neutral base of the engine classes and never crosses a bundle. It has no virtual
// operation: the engines' own virtual tables begin with their own slots. The engine runs on the caller's
// thread. While a scan function runs (it holds the engine's ScanTurn), other threads may set the pause word
// and the quick-scan pause byte and run the operations that work on a volume of their own (saves and
// previews of found files, chain lookups and checks); every operation on the engine's one source answers
// 101 then and touches nothing. The pause word and byte are cleared when a scan function returns, never
// when one starts.
#pragma once

#include "carving/DatRecord.h"
#include "carving/ScanLoop.h"

#include "CString.h"
#include "PluginCallbacks.h"
#include "SaveRun.h"
#include "ScanRecords.h"
#include "Sector.h"
#include "ULargeInteger.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

class CPluginEngine {
public:
    // Start modes.
    enum Mode : uint16_t { kModeDevice = 0, kModeImage = 1, kModePhysicalDrive = 2 };
    // Pause word values.
    enum PauseState : int32_t { kRun = 0, kPause = 1, kStop = 2 };

    CPluginEngine(const CPluginEngine&) = delete;
    CPluginEngine& operator=(const CPluginEngine&) = delete;

    // Closes the sector source; 101 while a scan runs.
    int DeInitialize();
    // True while a scan function of this engine runs (on any thread).
    bool ScanRunning() const { return m_bScanRunning.load(); }
    // Closes the sector source, whatever runs: the end of an operation of the engine that opened it.
    int CloseSource();
    // Closes the sector source when it goes, exceptions included.
    struct SourceCloser {
        CPluginEngine& engine;
        explicit SourceCloser(CPluginEngine& owner) : engine(owner) {}
        ~SourceCloser() { engine.CloseSource(); }
        SourceCloser(const SourceCloser&) = delete;
        SourceCloser& operator=(const SourceCloser&) = delete;
    };

    // ---- Pause and stop. -------------------------------------------------------------------------------
    int PauseContinueStop();
    void SetPauseContinueStop(int state);
    // Polls the pause word, sleeping 500 ms at a time while paused; true when the scan is to stop.
    bool WaitWhilePaused();
    void SetQuickScanPause(uint8_t state) { m_byQuickScanPause.store(state); }
    uint8_t QuickScanPause() const { return m_byQuickScanPause.load(); }

    // ---- Message senders: one per callback type, each skips a null callback. ----------------------------
    // A found-file callback message: name, phase, folder path, value, array; all other slots empty.
    void SendFileFoundMessage(const char* name, const char* phase, const char* folderPath, uint32_t value,
                              _FindFileStructs* found = nullptr);
    // "Tob_Progress_Step_Up" with the name in every string slot and the step in slot 8.
    void SendStepUp(uint32_t step);
    // A quick-scan callback message; slot 4 carries `slot4` (the bytes per sector of "Quick Fat32").
    void SendQuickScanMessage(const char* name, const char* phase, const char* folderPath, uint64_t slot4,
                              uint32_t value, std::vector<_ScanResult>* results = nullptr);
    // A quick-scan result as an array of `count` found files in slot 18 (slot 17 null), the bytes per
    // sector in slots 4 and 7; the receiver releases the array.
    void SendQuickScanArray(const char* name, uint32_t bytesPerSector, uint32_t count,
                            _FindFileStructs* found);
    // A signature-scan callback message.
    void SendAdvScanMessage(const char* name, uint64_t first, uint32_t second, uint64_t third,
                            uint32_t fourth, uint32_t fifth, std::vector<_AdvanvedScan>* carved = nullptr);

    // ---- Known headers of the signature scans. ----------------------------------------------------------
    // Empties the carving results and loads the known-header data file: 0, or 8.
    uint32_t CreateListofKnownHeaders();
    void FreeListOfHeaders();

    // ---- Saving carved files. ---------------------------------------------------------------------------
    // A file carved from the open source: `size` bytes from its start sector, 500 sectors a read; 101 while
    // a scan runs.
    int RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER unused1, uint32_t unused2,
                                _ULARGE_INTEGER startSector, uint32_t unused3, uint32_t size);
    // A file carved from a whole disk: `size` bytes from baseSector + byteOffset / 512, in 512-byte sectors;
    // 101 while a scan runs, 3 for a start past the last sector.
    int PhysicalDriveRecover(char* devicePath, int flag, int drive, int bytesPerSector, CStringA outputPath,
                             _ULARGE_INTEGER byteOffset, uint32_t unused1, _ULARGE_INTEGER baseSector,
                             uint32_t unused2, uint32_t size);

    // ---- Members. ---------------------------------------------------------------------------------------
    char* m_pszDevicePath = nullptr;            // device start's path, kept by pointer; null in modes 1 and 2
    std::atomic<uint8_t> m_byQuickScanPause{0}; // 0 run, 1 pause, 2 stop; no lock needed
    std::atomic<bool> m_bScanRunning{false};    // a scan function holds the ScanTurn
    std::mutex m_PauseLock;                     // protects m_nPauseContinueStop
    int32_t m_nPauseContinueStop = kRun;        // 0 run, 1 pause, 2 stop
    AdvScanFileCallback m_pAdvScanFileCallback = nullptr;
    std::list<_DatRecord> m_KnownHeaders; // records of the known-header data file
    AdvScanCallback m_pAdvScanCallback = nullptr;
    uint16_t m_wBytesPerSector = 512; // working sector size
    FileFoundCallback m_pFileFoundCallback = nullptr;
    QuickScanCallback m_pQuickScanCallback = nullptr;
    CSector m_Sector;         // the sector source and its buffer; every read goes through it
    CStringA m_strSourceName; // image path in mode 1, else empty
    uint16_t m_wMode = kModeDevice;
    std::vector<_AdvanvedScan> m_AdvScanResults; // carving results
    uint32_t mRawSubType = 0;         // raw format found by the camera-raw sizer for the last candidate
    uint8_t* mStreamBuffer = nullptr; // one-sector buffer of the sector-stream readers

protected:
    CPluginEngine();
    // The source is not closed here: the owner closes it through DeInitialize.
    ~CPluginEngine();

    // What a scan function holds for its run. Only one scan runs at a time: a second one finds the turn
    // taken (Held() false) and answers 101 without touching anything. When the holder's turn ends,
    // exceptions included, the pause word and the quick-scan pause byte are cleared, so a stop given before
    // a scan function runs stops that scan and a stop given during one never reaches the next.
    class ScanTurn {
    public:
        explicit ScanTurn(CPluginEngine& engine);
        ~ScanTurn();
        ScanTurn(const ScanTurn&) = delete;
        ScanTurn& operator=(const ScanTurn&) = delete;
        bool Held() const { return held_; }

    private:
        CPluginEngine& engine_;
        bool held_;
    };

    // Opens `fresh` and makes it the engine's sector buffer; returns the open's result.
    int AdoptSource(CSector& fresh);
    // The source of a start, opened and adopted with the start's mode, paths and callback recorded: a device
    // path (kept interned), an image file, a physical drive from a start sector. The open's result.
    int OpenDeviceStart(char* devicePath, FileFoundCallback callback);
    int OpenImageStart(const CStringA& imagePath, FileFoundCallback callback);
    int OpenDriveStart(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback);
    // The source of a signature scan of the device path (kept interned), opened and adopted, with the
    // scan's callback recorded. The open's result.
    int OpenScanSource(char* devicePath, AdvScanCallback callback);
    // Size of the open source in bytes, 0 when unknown.
    uint64_t SourceBytes() const;
    // True when the device behind the scan is still there: "<device path>/text.txt" (the image path in the
    // image mode) opens read-only. Nothing is created.
    bool DeviceStillThere() const;
    // Sleeps 500 ms at a time while the quick-scan pause byte is 1; true when the scan is to stop (the byte
    // or the pause word is 2).
    bool WaitWhileQuickScanPaused();

    // What the savers do when a read fails: a device-gone code stands when the device probe finds the
    // device gone, any other failure ends the copy with 3; a copy the source ends early answers 3 too.
    saving::ReadRule SaverReadRule() const;
    // Opens the output and copies `size` bytes from `startSector` of the open source in reads of `piece`
    // sectors of the working sector size, ending at the end of the source (saving::CopyRun). 0; 3 no sector
    // size, a read failed on a present device, or the source ended before the size; 101 the output cannot
    // be opened; 7 a write failed; a device-gone code when the device went away.
    int SaveRun(const CStringA& outputPath, uint64_t startSector, uint32_t piece, uint32_t size);

    // The signature-scan loop over the open source with this engine's header list, results, callback and
    // pause word; keeps the raw subtype of the last candidate.
    uint32_t RunCarvingLoop(const carving::ScanPlan& plan);
    // What every signature scan does once its source is open and its range sent: the known-header list is
    // read (a failure closes the source and is returned), `loop` runs, the list is freed and the source
    // closed (on every way out, exceptions included); then "disconnected" when `deviceGone` says so of the
    // loop's result, else "finished adv Scan" with the carving results. Returns the loop's result.
    int ScanAndReport(const std::function<uint32_t()>& loop, const std::function<bool(int)>& deviceGone);
};
