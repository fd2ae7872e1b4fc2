// The state every page shares: the carrier in which the current page is shown, the home page, the data
// handler, the application status and the saved flag. One instance for the life of the process.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <atomic>
#include <cstdint>

namespace ql {

class QLDataHandler;

// The application's run state; every value but idle and disconnected blocks quitting.
enum AppStatus : int32_t {
    StatusIdle = 0,
    StatusScanning = 1,
    StatusSaving = 2,
    StatusSearching = 3, // no page sets it; the quit guard still answers it
    StatusWiping = 4,
    StatusDisconnected = 5,
};

class AppState {
public:
    static AppState& shared();

    // The status and the saved flag are also written by worker threads.
    int32_t applicationStatus() const { return mAppStatus.load(); }
    void setApplicationStatusTo(int32_t status) { mAppStatus.store(status); }
    bool isFileSaved() const { return mSavedOrNot.load(); }
    void setFileSavedOrNot(bool saved) { mSavedOrNot.store(saved); }

    // GUI thread only from here on.
    QStackedWidget* carrierView() const { return mCarrierView; }
    void setCarrierView(QStackedWidget* carrier) { mCarrierView = carrier; }
    QWidget* homeView() const { return mHomePageView; }
    void setHomeView(QWidget* home) { mHomePageView = home; }
    QLDataHandler* dataHandlrObj() const { return mDataHandlerObj; }
    void setDataHandlrObj(QLDataHandler* handler) { mDataHandlerObj = handler; }

    // Status idle, the current page removed, the home page shown.
    void advanceToHome();
    // Takes the current page out of the carrier; the page stays alive to be shown again. Nothing
    // happens when the carrier is empty.
    void removeCurrentView();
    // removeCurrentView, then view becomes the carrier's one page.
    void showView(QWidget* view);

private:
    AppState() = default;

    std::atomic<int32_t> mAppStatus{StatusIdle};
    std::atomic<bool> mSavedOrNot{false};
    QPointer<QStackedWidget> mCarrierView;
    QPointer<QWidget> mHomePageView;
    QLDataHandler* mDataHandlerObj = nullptr; // lives until the process ends
};

} // namespace ql
