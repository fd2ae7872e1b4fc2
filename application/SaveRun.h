// One save run, shared by the results page and the search page: the ticked rows (value copies) are
// recovered one after another into a new dated folder inside the base folder, on a worker.
//
// The page sets the saving status and disables its controls on the GUI thread before start(), so a
// second click starts nothing. The worker creates the base folder and "<date>_Recovered" in it, named in
// the C locale from the clock, and hands the run folder to each recovery as a parameter. Before each row
// it ends the run when the device went away (the status is disconnected: a result of 1006, 2, 6 or 9) or
// the stop flag is set (the flag is cleared again). Every event reaches the page on the GUI thread, and the
// worker waits for each; the events are dropped once the page is gone.
#pragma once

#include "FoundFileRow.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ql {

class QLDataHandler;

struct SaveRunEvents {
    std::function<void(const std::string& runFolder)> folderMade; // "" when it could not be made
    std::function<void(int rowNumber)> progress;                  // 1-based, before each recovery
    std::function<void(int saved, int failed)> counted;           // after each recovery
    std::function<void(int saved, int failed, bool disconnected)> ended;
};

class SaveRun {
public:
    using Clock = std::function<QDateTime()>;

    // "05Mar09_14_07_09_Recovered" for 5 March 2009 14:07:09, whatever the locale.
    static QString folderName(const QDateTime& moment);
    // base + "/" + folderName.
    static std::string runFolder(const std::string& base, const QDateTime& moment);
    // The local time now.
    static QDateTime now();
    // Whether total bytes fit into the free space where the save folder lies (equal is enough); when not,
    // the "Insufficient memory" alert over page.
    static bool fits(QLDataHandler& handler, uint64_t total, QWidget* page);

    // Starts the run on a worker. owner is the page the events belong to.
    static void start(QLDataHandler& handler, std::vector<FoundFileRow> rows, std::string baseFolder,
                      Clock clock, std::shared_ptr<std::atomic<bool>> stop, SaveRunEvents events,
                      QPointer<QObject> owner);
    // The body of the run, on the calling thread (start() runs it on a worker).
    static void run(QLDataHandler& handler, const std::vector<FoundFileRow>& rows,
                    const std::string& baseFolder, const Clock& clock, std::atomic<bool>& stop,
                    const SaveRunEvents& events, const QPointer<QObject>& owner);
};

} // namespace ql
