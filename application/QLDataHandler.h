// The application's one caller of the recovery core: the volume and disk rows, the selection (volume or
// whole disk, scan type, save folder), the four scans, pause and stop, the recovery of one found file into
// the save folder or as the preview copy, the wipe, the progress of the running work and the time-left
// estimate. One instance for the life of the process; the callback reaches it through current().
//
// Threads: scans, saves and the wipe run on workers, which block in the core; lists, pause, stop,
// previews and the setters run on the GUI thread. The selection, the rows and the pending found-file rows
// are guarded by one lock; progress and position are atomics; the controls and the timer are GUI-only.
#pragma once

#include "CoreRows.h"
#include "FoundFileRow.h"
#include "ProgressSink.h"
#include "TimeLeft.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ql {

enum ScanType : int32_t {
    ScanNormal = 0,
    ScanQuick = 1,
    ScanDeep = 2,     // deep scan of a volume
    ScanPhysical = 3, // deep scan of a whole disk
};

// The controls of the page that runs the current scan. Any of them may be gone.
struct ScanControls {
    QPointer<QProgressBar> indicator;
    QPointer<QLabel> filesFound; // number of files found
    QPointer<QLabel> position;   // scan position: sector, cluster or phase
    QPointer<QLabel> found;      // the last found or checked file
    QPointer<QLabel> timeLeft;
};

struct RecoveryOutcome {
    std::string path; // the output path ("" when none could be made)
    int code = 0;     // the core's result
    bool saved = false;
};

struct WipeOutcome {
    int result = 0;     // QL_WipeDrive's answer
    uint64_t range = 0; // the range its messages gave: 0 means nothing was written
};

// A recovery result that means the device went away.
bool isDeviceGone(int result);

class QLDataHandler : public QObject {
    Q_OBJECT
public:
    explicit QLDataHandler(std::unique_ptr<TickSource> ticks = makeSecondTimer(), QObject* parent = nullptr);
    ~QLDataHandler() override;

    // The handler the callback serves (the last one made that still lives).
    static QLDataHandler* current();

    // ---- Lists and selection ----
    // A fresh listing; nothing (and the rows unchanged) while the core still refreshes.
    std::optional<std::vector<VolumeRow>> getRefreshedVolumeLists();
    std::optional<std::vector<DiskRow>> getAllDriveLists();
    std::optional<std::vector<VolumeRow>> getAllVolumeLists(); // the first listing, as the core keeps it
    std::vector<VolumeRow> volumeRows() const;
    std::vector<DiskRow> diskRows() const;

    void setTheSelectedVolume(const std::string& pathOrBsdName);
    std::string selectedVoumePath() const;
    void setTheSelectedDriveModel(const std::string& model);
    std::string selectedDriveModel() const;
    void setDriveTypeForIndex(int volumeIndex); // drive type: that volume's file system
    void setSelectedIndex(int diskIndex);       // the disk and, as drive type, its scheme
    std::string driveType() const;
    void setTypeOfScanTo(int type);
    int typeOfScan() const { return mTypeOfScan.load(); }
    // The selection is still listed (a fresh listing; a busy one counts as absent).
    bool isVolumeAvailable();

    // ---- Save folder ----
    void setSavingLocationPath(const std::string& folder);
    std::string savingLocationPath() const;
    // Free bytes where the save folder lies.
    uint64_t getAvailableSpace();
    bool checkAndCreateFolder(const std::string& folder);
    // The code of the drive type for the recoveries: FAT12 1, FAT16 2, FAT32 3, HFS and HFS+ 5, else 0.
    int fileSystemType() const;
    static int fileSystemCodeOf(const std::string& driveType);

    // ---- Scans, recovery, wipe ----
    // Runs the selected scan to its end on the calling worker; answers the core's result.
    int performScan(const ScanControls& controls);
    void pauseOrResumeOnValue(int flag); // 0 continue, 1 pause, 2 stop
    void stopScan();
    // Recovers one found file into the save folder.
    RecoveryOutcome saveTheFileInLocationWithData(const FoundFileRow& row);
    // Recovers one found file below folder (a save run's own folder); saved only when the output holds
    // the file's whole size (a copy the core cut at the end of the medium is not).
    RecoveryOutcome saveTheFileInLocationWithData(const FoundFileRow& row, const std::string& folder);
    // The preview copy of row (the existing copy while there is one); null removes the copy. Nothing when
    // there is none.
    std::optional<std::string> saveTheFileInTempLocationWithData(const FoundFileRow* row);
    // Empties the preview folder of the save folder (results page entered, quit).
    void clearPreviews();
    // Wipes the volume at mountPath on the calling worker; indicator becomes the bar that moves.
    WipeOutcome wipeTheSelectedDriveWithName(const std::string& mountPath, QPointer<QProgressBar> indicator);

    // ---- Found files (GUI thread) ----
    const std::vector<FoundFileRow>& recoveredArray() const { return mRecoveredDataArray; }
    size_t totoalRecoveredFiles() const { return mRecoveredDataArray.size(); }
    // fn over the rows the last batch left waiting (none: no rows), under the lock; any thread.
    void withPendingRows(const std::function<void(const std::vector<FoundFileRow>&)>& fn) const;
    // Takes the rows the last batch built; false when none is waiting.
    bool adoptPendingRows();
    // No found files, and none waiting (a new scan starts).
    void clearRecoveredArray();

    // ---- What the callback uses (any thread unless noted) ----
    ProgressSink& progress() { return mProgress; }
    void setCurrentSector(uint64_t position);
    void addToCurrentSector(uint64_t steps);
    uint64_t currentSector() const { return mCurrentSector.load(); }
    bool isWiping() const { return mWiping.load(); }
    void noteRange(uint64_t range) { mLastRange.store(range); }
    void setPendingRows(std::vector<FoundFileRow> rows);
    // fn on the GUI thread while this handler lives; with wait, the caller blocks until it ran.
    void onGui(std::function<void(QLDataHandler&)> fn, bool wait);
    void invalidatetimer();

    // GUI thread.
    void fireTimer(uint64_t end);
    void CalculateTimeRemaining(); // one tick
    bool timerRunning() const { return mTicks && mTicks->active(); }
    void updateApplicationStatus(); // files-found field "0", status disconnected
    void updateFoundFieldWithString(const QString& text);
    void updateBootSectorTextFieldWithString(const QString& text);
    void updateFileFoundTextFieldWithInt(const QString& text);
    const ScanControls& controls() const { return mControls; }

signals:
    // A batch left rows to adopt (emitted on the GUI thread).
    void foundRowsPending();

private:
    struct Selection {
        std::string path;
        std::string model;
        std::string driveType;
        int diskIndex = -1;
        std::string saveFolder;
    };
    Selection selection() const;
    // rows, also kept as `into` when there are any.
    template <typename Row>
    std::optional<std::vector<Row>> keep(std::optional<std::vector<Row>> rows, std::vector<Row>& into);
    std::string resolvedVolumePath(const Selection& s) const;
    void applyProgress();
    RecoveryOutcome recoverInto(const FoundFileRow& row, const std::string& folder);
    void setControlsFromWorker(const ScanControls& controls);

    mutable std::mutex mLock; // protects mSelection, mVolumesList, mPhysicalList, mPending
    Selection mSelection;
    std::vector<VolumeRow> mVolumesList;
    std::vector<DiskRow> mPhysicalList;
    std::optional<std::vector<FoundFileRow>> mPending;

    std::atomic<int> mTypeOfScan{ScanNormal};
    std::atomic<uint64_t> mCurrentSector{0};
    std::atomic<bool> mUpdate{false};
    std::atomic<bool> mWiping{false};
    std::atomic<uint64_t> mLastRange{0};
    ProgressSink mProgress;

    // GUI thread only.
    ScanControls mControls;
    std::vector<FoundFileRow> mRecoveredDataArray;
    std::unique_ptr<TickSource> mTicks;
    uint64_t mTotalNoSector = 0;
    uint64_t mTimeElapsed = 0;              // ticks in which the position moved
    std::optional<std::string> mReturnFile; // the preview copy
    std::string mReturnFolder;              // the save folder it lies in
};

} // namespace ql
