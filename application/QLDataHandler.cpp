// The data handler.
#include "QLDataHandler.h"

#include "AppState.h"
#include "CallUserInterface.h"
#include "CoreBinding.h"
#include "FreeSpace.h"
#include "OutputPaths.h"
#include "Ui.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace ql {

namespace {

// Turns the stored selection into blocking calls of the recovery core and carries the results back
// to the page. A scan or save copies the selection under the lock, lets the lock go, and then the
// scan type picks the core function. Widget changes are passed to the GUI thread through onGui;
// progress goes into the ProgressSink, whose posted refresh ends in applyProgress. Found rows wait
// in mPending until the GUI thread adopts them.
std::atomic<QLDataHandler*> self_pointer{nullptr};

// A writable copy for the core's char* parameters.
std::vector<char> textArgument(const std::string& text) {
    // Empty text still yields one element, the terminator, so data() is a valid C string. The
    // caller must keep the vector alive until the core call returns.
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    return chars;
}

uint32_t lowHalf(uint64_t value) {
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}

// With lowHalf this splits a 64-bit cluster number for the core: 0x100000005 gives high 1 and low
// 5.
uint32_t highHalf(uint64_t value) {
    return static_cast<uint32_t>(value >> 32);
}

// compare() clips the range to the text's length, so a text shorter than the prefix is simply
// unequal and nothing is thrown.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// recoverInto turns these results into the disconnected status. The codes this file makes itself,
// 100 and 101, are not among them.
bool isDeviceGone(int result) {
    return result == 1006 || result == 2 || result == 6 || result == 9;
}

// The sink's refresh is posted without waiting, so the thread that reports progress is not held up
// by the GUI thread.
QLDataHandler::QLDataHandler(std::unique_ptr<TickSource> ticks, QObject* parent)
    : QObject(parent), mProgress([this] { onGui([](QLDataHandler& h) { h.applyProgress(); }, false); }),
      mTicks(std::move(ticks)) {
    self_pointer.store(this);
}

QLDataHandler::~QLDataHandler() {
    // The tick callback captures a bare this, so the ticks stop before any member is destroyed.
    if (mTicks) mTicks->stop();
    QLDataHandler* me = this;
    // Back to the application's own handler when a second one (a test's) goes.
    QLDataHandler* shared = AppState::shared().dataHandlrObj();
    // The exchange happens only while the pointer still names this handler, so destroying an older
    // one leaves a newer one in place. If the shared handler is the one going, null is stored
    // instead of a dying object.
    self_pointer.compare_exchange_strong(me, shared == this ? nullptr : shared);
}

QLDataHandler* QLDataHandler::current() {
    return self_pointer.load();
}

// ---- Lists and selection ----

template <typename Row>
std::optional<std::vector<Row>> QLDataHandler::keep(std::optional<std::vector<Row>> rows,
                                                    std::vector<Row>& into) {
    // No listing leaves the kept rows alone, while a listing that is present but empty replaces
    // them. The core has already answered by the time the lock is taken, so readers of the rows
    // don't wait for it.
    if (rows) {
        std::lock_guard<std::mutex> hold(mLock);
        into = *rows;
    }
    return rows;
}

std::optional<std::vector<VolumeRow>> QLDataHandler::getRefreshedVolumeLists() {
    return keep(volumeRowsFrom(core::QL_RefreshVolume()), mVolumesList);
}

std::optional<std::vector<DiskRow>> QLDataHandler::getAllDriveLists() {
    return keep(diskRowsFrom(core::QL_PysicalRefreshVolume()), mPhysicalList);
}

// Fills the same list as getRefreshedVolumeLists, so a volume index refers to whichever of the two
// listings succeeded last.
std::optional<std::vector<VolumeRow>> QLDataHandler::getAllVolumeLists() {
    return keep(volumeRowsFrom(core::OV_ReadVolume()), mVolumesList);
}

// Answers a copy, so the caller can walk the rows without the lock while another listing replaces
// them.
std::vector<VolumeRow> QLDataHandler::volumeRows() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mVolumesList;
}

std::vector<DiskRow> QLDataHandler::diskRows() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mPhysicalList;
}

void QLDataHandler::setTheSelectedVolume(const std::string& pathOrBsdName) {
    std::lock_guard<std::mutex> hold(mLock);
    mSelection.path = pathOrBsdName;
}

std::string QLDataHandler::selectedVoumePath() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mSelection.path;
}

void QLDataHandler::setTheSelectedDriveModel(const std::string& model) {
    std::lock_guard<std::mutex> hold(mLock);
    mSelection.model = model;
}

std::string QLDataHandler::selectedDriveModel() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mSelection.model;
}

// An index outside the kept volumes leaves the earlier drive type standing.
void QLDataHandler::setDriveTypeForIndex(int volumeIndex) {
    std::lock_guard<std::mutex> hold(mLock);
    if (volumeIndex >= 0 && size_t(volumeIndex) < mVolumesList.size())
        mSelection.driveType = mVolumesList[size_t(volumeIndex)].fileSystem;
}

void QLDataHandler::setSelectedIndex(int diskIndex) {
    std::lock_guard<std::mutex> hold(mLock);
    // The index is stored even when it is out of range, and then the drive type stays as it was;
    // performScan checks the index again before using it.
    mSelection.diskIndex = diskIndex;
    if (diskIndex >= 0 && size_t(diskIndex) < mPhysicalList.size())
        mSelection.driveType = mPhysicalList[size_t(diskIndex)].scheme;
}

std::string QLDataHandler::driveType() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mSelection.driveType;
}

// The value is not checked here: performScan starts nothing for an unknown type, and the
// recoveries refuse it.
void QLDataHandler::setTypeOfScanTo(int type) {
    mTypeOfScan.store(type);
}

QLDataHandler::Selection QLDataHandler::selection() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mSelection;
}

bool QLDataHandler::isVolumeAvailable() {
    // The selection is copied first because the listings below take the same non-recursive lock.
    // They also replace the kept rows, so asking this question refreshes the lists.
    const std::string selected = selectedVoumePath();
    if (typeOfScan() == ScanPhysical) {
        const std::optional<std::vector<DiskRow>> disks = getAllDriveLists();
        if (!disks) return false;
        for (const DiskRow& disk : *disks)
            if (disk.bsdName == selected) return true;
        return false;
    }
    const std::optional<std::vector<VolumeRow>> volumes = getRefreshedVolumeLists();
    if (!volumes) return false;
    for (const VolumeRow& volume : *volumes)
        if (volume.mountPath == selected) return true;
    return false;
}

// Only a selected path that is itself a link is resolved, to what it names (never a link text taken
// relative to the working folder); a whole disk's BSD name stays as it is.
std::string QLDataHandler::resolvedVolumePath(const Selection& s) const {
    if (typeOfScan() == ScanPhysical) return s.path;
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and never report one. A path that
    // can't be examined or resolved is passed on unchanged.
    if (::lstat(s.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return s.path;
    char resolved[PATH_MAX];
    if (!::realpath(s.path.c_str(), resolved)) return s.path;
    return resolved;
}

// ---- Save folder ----

void QLDataHandler::setSavingLocationPath(const std::string& folder) {
    std::lock_guard<std::mutex> hold(mLock);
    mSelection.saveFolder = folder;
}

std::string QLDataHandler::savingLocationPath() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mSelection.saveFolder;
}

uint64_t QLDataHandler::getAvailableSpace() {
    const std::string folder = savingLocationPath();
    if (std::optional<uint64_t> free = FreeSpace::of(folder)) return *free;
    // statvfs failed all the way up: the first listed volume whose mount path begins the folder, else
    // the first listed volume.
    const std::optional<std::vector<VolumeRow>> volumes = getRefreshedVolumeLists();
    // 0 is the answer both when the listing is busy and when it holds no volume.
    if (!volumes || volumes->empty()) return 0;
    for (const VolumeRow& volume : *volumes)
        if (startsWith(folder, volume.mountPath)) return volume.freeBytes;
    return volumes->front().freeBytes;
}

bool QLDataHandler::checkAndCreateFolder(const std::string& folder) {
    return OutputPaths::ensureFolder(folder);
}

// The match is exact and case-sensitive. For a whole disk the drive type is its scheme, which goes
// through the same table.
int QLDataHandler::fileSystemCodeOf(const std::string& driveType) {
    if (driveType == "FAT12") return 1;
    if (driveType == "FAT16") return 2;
    if (driveType == "FAT32") return 3;
    if (driveType == "HFS" || driveType == "HFS+") return 5;
    return 0;
}

int QLDataHandler::fileSystemType() const {
    return fileSystemCodeOf(driveType());
}

// ---- Scans, recovery, wipe ----

void QLDataHandler::setControlsFromWorker(const ScanControls& controls) {
    // Waits, so the new controls are in place before the core sends its first message. The GUI
    // thread must not itself be waiting for this worker, or neither would go on.
    onGui([controls](QLDataHandler& h) { h.mControls = controls; }, true);
}

int QLDataHandler::performScan(const ScanControls& controls) {
    setControlsFromWorker(controls);
    const Selection s = selection();
    // This buffer has to live until the core returns; the scans below block, so a local is enough.
    std::vector<char> path = textArgument(resolvedVolumePath(s));
    switch (typeOfScan()) {
    case ScanNormal:
        return core::QL_NormalScan(path.data(), CallUserInterface, nullptr);
    case ScanQuick:
        return core::QL_QuickScan(path.data(), CallUserInterface, nullptr);
    case ScanDeep:
        return core::SectorScan(path.data(), CallUserInterface, nullptr);
    case ScanPhysical: {
        const std::vector<DiskRow> disks = diskRows();
        // The rows may have been listed again since the disk was chosen, so the index is checked
        // against a fresh copy. With 3 disks, 0 to 2 pass; -1, the initial value, and 3 answer 100
        // without calling the core.
        if (s.diskIndex < 0 || size_t(s.diskIndex) >= disks.size()) {
            std::fprintf(stderr, "QLDataHandler: no disk is selected for the whole-disk scan\n");
            return 100;
        }
        const DiskRow& disk = disks[size_t(s.diskIndex)];
        return core::PhysicalSectorScan(s.path.c_str(), 512, disk.blocks, CallUserInterface,
                                        CStringA(disk.scheme.c_str()), 0, nullptr);
    }
    default:
        return 0;
    }
}

// A whole-disk scan is signalled without a name, a volume scan by the path selected at the time of
// the call.
void QLDataHandler::pauseOrResumeOnValue(int flag) {
    if (typeOfScan() == ScanPhysical) {
        core::QL_PausePhysicalEvent(flag);
        return;
    }
    std::vector<char> path = textArgument(selectedVoumePath());
    core::QL_PauseContinueEvent(path.data(), flag);
}

void QLDataHandler::stopScan() {
    // This only signals the stop: performScan returns on its own worker when the core ends. The
    // time-left field is cleared without waiting for that.
    pauseOrResumeOnValue(2);
    invalidatetimer();
}

namespace {

// The core's recovery of one row into output, by scan type; nothing for an unknown type.
std::optional<int> recoverRow(int type, const FoundFileRow& row, const std::string& output,
                              const std::string& volume, int fileSystem) {
    std::vector<char> volumeText = textArgument(volume);
    const CStringA out(output.c_str());
    switch (type) {
    case ScanNormal:
    case ScanQuick:
        // Normal and quick recovery find the data by cluster number, handed over in two halves;
        // the deep and whole-disk recoveries below start from the row's sector.
        return core::QL_RecoverNormalQuick(lowHalf(row.firstCluster), highHalf(row.firstCluster), out,
                                           row.sectorCount, static_cast<uint16_t>(fileSystem),
                                           volumeText.data(), nullptr, row.size);
    case ScanDeep:
        return core::QL_RecoverDeep(volumeText.data(), out, 0, 0, row.startSector, 0, row.size);
    case ScanPhysical:
        return core::QL_RecoverDeletedPhysicalFiles(volume.c_str(), 1, 0, 512, out, 0, 0, row.startSector, 0,
                                                    row.size);
    default:
        // Callers dereference the result, so they must first have checked that the type lies
        // between ScanNormal and ScanPhysical.
        return std::nullopt;
    }
}

// For these types the file is placed below its row's folder; for the deep types the folder is left
// out and only the name is used.
bool keepsFolder(int type) {
    return type == ScanNormal || type == ScanQuick;
}

} // namespace

// Takes the core's result as it is; the overload with a folder also checks the size of the output.
RecoveryOutcome QLDataHandler::saveTheFileInLocationWithData(const FoundFileRow& row) {
    return recoverInto(row, savingLocationPath());
}

RecoveryOutcome QLDataHandler::saveTheFileInLocationWithData(const FoundFileRow& row,
                                                             const std::string& folder) {
    RecoveryOutcome outcome = recoverInto(row, folder);
    struct stat st;
    // lstat keeps a link from passing as the file. If the row says 4096 bytes and 4000 were
    // written, saved becomes false while code stays 0 and path still names the short copy, which
    // is how a caller can tell this case from a core error.
    if (outcome.saved && (::lstat(outcome.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                          uint64_t(st.st_size) != row.size)) {
        // The core answers 0 for a copy it cut at the end of the medium; what it wrote stays.
        outcome.saved = false;
        AppState::shared().setFileSavedOrNot(false);
    }
    return outcome;
}

RecoveryOutcome QLDataHandler::recoverInto(const FoundFileRow& row, const std::string& folder) {
    AppState& state = AppState::shared();
    RecoveryOutcome outcome;
    const int type = typeOfScan();
    const Selection s = selection();
    // Checked before anything is reserved, so an unknown type leaves no file behind, and the
    // dereference of recoverRow's result below relies on it.
    if (type < ScanNormal || type > ScanPhysical) {
        state.setFileSavedOrNot(false);
        return outcome;
    }
    const ReservedPath target = OutputPaths::reserve(
        folder, keepsFolder(type) ? std::optional<std::string_view>(row.folder) : std::nullopt, row.name);
    if (!target.ok) {
        // 101 means that no output path could be reserved; the core was not called and path stays
        // empty.
        outcome.code = 101;
        state.setFileSavedOrNot(false);
        return outcome;
    }
    outcome.path = target.path;
    outcome.code = *recoverRow(type, row, target.path, resolvedVolumePath(s), fileSystemCodeOf(s.driveType));
    outcome.saved = outcome.code == 0;
    state.setFileSavedOrNot(outcome.saved);
    if (isDeviceGone(outcome.code)) state.setApplicationStatusTo(StatusDisconnected);
    // A failed recovery gives its reservation back, yet outcome.path keeps the name that was
    // tried.
    if (!outcome.saved) OutputPaths::releaseEmptyReservation(target.path);
    return outcome;
}

std::optional<std::string> QLDataHandler::saveTheFileInTempLocationWithData(const FoundFileRow* row) {
    if (!row) {
        // The folder was remembered with the copy because the save folder may have been changed
        // since.
        if (mReturnFile) OutputPaths::releasePreview(mReturnFolder, *mReturnFile);
        mReturnFile.reset();
        return std::nullopt;
    }
    // The existing copy is answered whatever row is passed. To preview another row, call with null
    // first.
    if (mReturnFile) return mReturnFile;
    AppState& state = AppState::shared();
    const int type = typeOfScan();
    const Selection s = selection();
    const ReservedPath target = OutputPaths::reservePreview(s.saveFolder, row->name);
    if (!target.ok || type < ScanNormal || type > ScanPhysical) {
        // The path was reserved before the type was checked, so a refused type has to give it
        // back.
        if (target.ok) OutputPaths::releaseEmptyReservation(target.path);
        state.setFileSavedOrNot(false);
        return std::nullopt;
    }
    const int code =
        *recoverRow(type, *row, target.path, resolvedVolumePath(s), fileSystemCodeOf(s.driveType));
    state.setFileSavedOrNot(code == 0);
    if (code != 0) OutputPaths::releaseEmptyReservation(target.path);
    mReturnFile = target.path;
    mReturnFolder = s.saveFolder;
    return mReturnFile;
}

void QLDataHandler::clearPreviews() {
    // Forgetting the name makes the next request create a new copy instead of answering the path
    // of a removed one.
    mReturnFile.reset();
    OutputPaths::emptyPreviewFolder(savingLocationPath());
}

WipeOutcome QLDataHandler::wipeTheSelectedDriveWithName(const std::string& mountPath,
                                                        QPointer<QProgressBar> indicator) {
    // Only the bar is replaced; the other controls stay as the last scan set them. It waits so
    // that the bar is in place before the first message.
    onGui([bar = std::move(indicator)](QLDataHandler& h) { h.mControls.indicator = bar; }, true);
    // Cleared before the core runs, so a range left by earlier work can't be taken for this
    // wipe's; noteRange fills it during the call.
    mLastRange.store(0);
    mWiping.store(true);
    std::vector<char> path = textArgument(mountPath);
    WipeOutcome outcome;
    outcome.result = core::QL_WipeDrive(CallUserInterface, path.data(), nullptr);
    mWiping.store(false);
    outcome.range = mLastRange.load();
    invalidatetimer();
    return outcome;
}

// ---- Found files ----

void QLDataHandler::withPendingRows(const std::function<void(const std::vector<FoundFileRow>&)>& fn) const {
    // Gives fn an empty list to refer to when nothing is waiting. fn runs with the lock held, so
    // it must not call a method that takes it, such as selection().
    static const std::vector<FoundFileRow> none;
    std::lock_guard<std::mutex> hold(mLock);
    fn(mPending ? *mPending : none);
}

bool QLDataHandler::adoptPendingRows() {
    ui::assertGuiThread();
    std::optional<std::vector<FoundFileRow>> rows;
    {
        std::lock_guard<std::mutex> hold(mLock);
        // The swap empties the waiting slot under the lock; the move into the GUI-only array needs
        // no lock. A waiting batch with no rows still counts: it clears the array and answers
        // true.
        rows.swap(mPending);
    }
    if (!rows) return false;
    mRecoveredDataArray = std::move(*rows);
    return true;
}

void QLDataHandler::clearRecoveredArray() {
    ui::assertGuiThread();
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Without this, a signal already queued from the previous scan could bring its rows into
        // the new one.
        mPending.reset();
    }
    mRecoveredDataArray.clear();
}

void QLDataHandler::setPendingRows(std::vector<FoundFileRow> rows) {
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Replaces a batch not yet adopted. If two arrive before the GUI thread acts, the first
        // signal adopts the second batch and the next finds none. The lock is released before
        // signalling because adopting takes it too.
        mPending = std::move(rows);
    }
    onGui([](QLDataHandler& h) { emit h.foundRowsPending(); }, false);
}

// ---- Progress and time left ----

void QLDataHandler::setCurrentSector(uint64_t position) {
    // Only a real move marks an update: reporting 500 twice sets the mark once, so a stalled scan
    // doesn't advance the estimate.
    if (mCurrentSector.exchange(position) != position) mUpdate.store(true);
}

void QLDataHandler::addToCurrentSector(uint64_t steps) {
    if (steps == 0) return;
    mCurrentSector.fetch_add(steps);
    mUpdate.store(true);
}

void QLDataHandler::onGui(std::function<void(QLDataHandler&)> fn, bool wait) {
    QPointer<QLDataHandler> self(this);
    ui::runOnGui(
        [self, fn = std::move(fn)] {
            // Checked when the call runs, since the handler may be gone by then. Without wait the
            // caller may have returned too, so fn must own what it captures.
            if (self) fn(*self);
        },
        wait);
}

void QLDataHandler::applyProgress() {
    // Taken even when the bar is gone: this clears the pending mark, and while the mark is set the
    // sink posts no further refresh.
    const ProgressSink::Bar bar = mProgress.takeRefresh();
    if (!mControls.indicator) return;
    // The range goes first because QProgressBar ignores a value outside its current range.
    mControls.indicator->setRange(0, bar.maximum);
    mControls.indicator->setValue(bar.value);
}

void QLDataHandler::fireTimer(uint64_t end) {
    ui::assertGuiThread();
    mTotalNoSector = end;
    // A call while the timer runs changes only the total; the elapsed count and the update mark
    // carry on.
    if (!mTicks || mTicks->active()) return;
    mTimeElapsed = 0;
    mUpdate.store(false);
    mTicks->start([this] { CalculateTimeRemaining(); });
}

void QLDataHandler::CalculateTimeRemaining() {
    ui::assertGuiThread();
    const uint64_t position = mCurrentSector.load();
    // The position is tested first, so at 0 the mark is kept for a later tick. Otherwise exchange
    // reads and clears it in one step, and a tick without movement changes nothing.
    if (position == 0 || !mUpdate.exchange(false)) return;
    const TimeLeftTick tick = timeLeftTick(mTotalNoSector, position, true, mTimeElapsed);
    if (mControls.timeLeft) mControls.timeLeft->setText(tick.text);
    if (tick.stop && mTicks) mTicks->stop();
}

// Waits until the field is blank and the ticks have stopped, so no later tick writes an old
// estimate until fireTimer starts them again.
void QLDataHandler::invalidatetimer() {
    onGui(
        [](QLDataHandler& h) {
            if (h.mControls.timeLeft) h.mControls.timeLeft->setText(QStringLiteral(" "));
            if (h.mTicks) h.mTicks->stop();
        },
        true);
}

void QLDataHandler::updateApplicationStatus() {
    ui::assertGuiThread();
    if (mControls.filesFound) mControls.filesFound->setText(QStringLiteral("0"));
    AppState::shared().setApplicationStatusTo(StatusDisconnected);
}

void QLDataHandler::updateFoundFieldWithString(const QString& text) {
    ui::assertGuiThread();
    // The QPointer turns null when the page deletes its label, so a late message is dropped; the
    // other field setters do the same.
    if (mControls.found) mControls.found->setText(text);
}

void QLDataHandler::updateBootSectorTextFieldWithString(const QString& text) {
    ui::assertGuiThread();
    if (mControls.position) mControls.position->setText(text);
}

void QLDataHandler::updateFileFoundTextFieldWithInt(const QString& text) {
    ui::assertGuiThread();
    if (mControls.filesFound) mControls.filesFound->setText(text);
}

} // namespace ql
