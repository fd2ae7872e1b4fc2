// The save run.
#include "SaveRun.h"

#include "Alerts.h"
#include "AppState.h"
#include "FixedTexts.h"
#include "QLDataHandler.h"
#include "Ui.h"
#include "Workers.h"

#include <QLocale>

namespace ql {

namespace {

// fn on the GUI thread while owner lives; the worker waits for it.
void onGui(const QPointer<QObject>& owner, std::function<void()> fn) {
    // owner is tested inside the handed-over function, on the GUI thread, and not before the
    // hand-over, since the page may go away while the call is queued. The final true makes the
    // worker block until fn has run, which is what lets run() capture its locals by reference.
    ui::runOnGui(
        [owner, fn = std::move(fn)] {
            if (owner) fn();
        },
        true);
}

std::string withoutTrailingSlashes(std::string path) {
    // The size test keeps a lone "/" from becoming empty, while "/save//" becomes "/save".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

QString SaveRun::folderName(const QDateTime& moment) {
    return QLocale::c().toString(moment, QStringLiteral("ddMMMyy_HH_mm_ss")) + QStringLiteral("_Recovered");
}

std::string SaveRun::runFolder(const std::string& base, const QDateTime& moment) {
    return withoutTrailingSlashes(base) + "/" + folderName(moment).toStdString();
}

QDateTime SaveRun::now() {
    return QDateTime::currentDateTime();
}

bool SaveRun::fits(QLDataHandler& handler, uint64_t total, QWidget* page) {
    if (total <= handler.getAvailableSpace()) return true;
    Alert alert;
    alert.title = QString::fromLatin1(texts::kInsufficientMemory);
    alert.message = QString::fromLatin1(texts::kInsufficientMemoryMessage);
    Alerts::show(page, alert);
    return false;
}

void SaveRun::start(QLDataHandler& handler, std::vector<FoundFileRow> rows, std::string baseFolder,
                    Clock clock, std::shared_ptr<std::atomic<bool>> stop, SaveRunEvents events,
                    QPointer<QObject> owner) {
    // The closure owns the rows, the events and a share of the stop flag, because start() returns
    // before the run ends. The handler is held by plain pointer only, so it must outlive the run.
    QLDataHandler* h = &handler;
    Workers::start([h, rows = std::move(rows), baseFolder = std::move(baseFolder), clock = std::move(clock),
                    stop = std::move(stop), events = std::move(events),
                    owner] { run(*h, rows, baseFolder, clock, *stop, events, owner); });
}

void SaveRun::run(QLDataHandler& handler, const std::vector<FoundFileRow>& rows,
                  const std::string& baseFolder, const Clock& clock, std::atomic<bool>& stop,
                  const SaveRunEvents& events, const QPointer<QObject>& owner) {
    AppState& state = AppState::shared();
    int saved = 0;
    int failed = 0;
    // The clock is read once, so all rows of a run go into one folder; an empty clock function
    // falls back to now().
    std::string folder = runFolder(baseFolder, clock ? clock() : now());
    // The dated folder is made like every folder of a run: its missing parents too, each handed to the
    // invoking user; a second run in the same second finds it there and writes beside the first.
    if (!handler.checkAndCreateFolder(baseFolder) || !handler.checkAndCreateFolder(folder)) folder.clear();
    onGui(owner, [&] {
        if (events.folderMade) events.folderMade(folder);
    });
    // The loop condition skips every row when folder is empty, so the page gets one counted event
    // with all rows failed, then the ended event as usual.
    if (folder.empty()) {
        failed = int(rows.size()); // no folder to write into: nothing is saved
        onGui(owner, [&] {
            if (events.counted) events.counted(saved, failed);
        });
    }
    for (size_t i = 0; !folder.empty() && i < rows.size(); ++i) {
        // Both tests stand between rows: a recovery in progress is finished first, and rows not
        // reached count neither as saved nor as failed.
        if (state.applicationStatus() == StatusDisconnected) break;
        // exchange reads and clears the flag in one step, so a request set between a separate read
        // and write cannot be lost.
        if (stop.exchange(false)) break;
        const int number = int(i + 1);
        onGui(owner, [&] {
            if (events.progress) events.progress(number);
        });
        if (handler.saveTheFileInLocationWithData(rows[i], folder).saved)
            ++saved;
        else
            ++failed;
        onGui(owner, [&] {
            if (events.counted) events.counted(saved, failed);
        });
    }
    // Drops a request that came during the last row; left set, it would end the next run using the
    // same flag before its first row.
    stop.store(false);
    // Read again after the loop, so a device lost during the last row is reported as well.
    const bool disconnected = state.applicationStatus() == StatusDisconnected;
    onGui(owner, [&] {
        if (events.ended) events.ended(saved, failed, disconnected);
    });
}

} // namespace ql
