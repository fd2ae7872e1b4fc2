// The main window and its controller.
#include "MainWindow.h"

#include "AboutPanel.h"
#include "Alerts.h"
#include "AppState.h"
#include "HelpWindow.h"
#include "HomePage.h"
#include "Launcher.h"
#include "QLDataHandler.h"
#include "QLLocationSaver.h"
#include "QLScanController.h"
#include "QLScanner.h"
#include "QLSearchHandler.h"
#include "QLToolHandler.h"
#include "QLVolumesHandler.h"
#include "Resources.h"
#include "Settings.h"
#include "TrackButton.h"
#include "Ui.h"
#include "Workers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStackedWidget>

#include <cstdio>
#include <unistd.h>

namespace ql {

namespace {

// Assembles the main window and decides when the application may end. The home page, the wizard
// pages and the tool page are children of one stacked carrier, and clicks on the home page lead to
// the scan controller, the tool handler or the help window. AppState holds the carrier, the home
// page and the status of the running work, so the constructor fills it once the pages exist and
// the destructor takes the pointers out again. Quit, the close event and the desktop's logout pass
// through canQuit(); the first two then go on to terminate().
struct BusyAlert {
    int32_t status;
    const char* title;
    const char* message;
};

// Shared by all windows, because terminate() is static. When set, it replaces both ways of ending
// the process, but the previews are still cleared first.
std::function<void()> g_terminateHandler; // GUI thread only

// Title and message are keys for Alerts::showKeys(). A status without a row here still blocks
// quitting, only without an alert.
constexpr BusyAlert kBusyAlerts[] = {
    {StatusScanning, "QL_SCAN_IN_PROGRESS", "QL_SCAN_IN_PROGRESS_DETAIL"},
    {StatusSaving, "QL_SAVE_IN_PROGRESS", "QL_SAVE_IN_PROGRESS_DETAIL"},
    {StatusSearching, "QL_SEARCH_IN_PROGRESS", "QL_SEARCH_IN_PROGRESS_DETAIL"},
    {StatusWiping, "QL_WIPE_IN_PROGRESS", "QL_WIPE_IN_PROGRESS_DETAIL"},
};

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mMainWindow"));
    setWindowTitle(QStringLiteral("Quenlo"));
    setWindowIcon(Resources::icon(QStringLiteral("Quenlo.png")));

    mCarrierView = new QStackedWidget(this);
    mCarrierView->setObjectName(QStringLiteral("mCarrierView"));
    setCentralWidget(mCarrierView);

    mHomePageView = new HomePage(mCarrierView);
    buildWizard();
    mToolHandlerObj = new QLToolHandler(mCarrierView);
    mToolHandlerObj->hide();

    mAboutWindow = new AboutPanel(this);
    connect(mAboutWindow, &AboutPanel::linkActivated, this, &MainWindow::launchWebSite);
    mHelpWindow = new HelpWindow(this);

    connect(mHomePageView->scanButton(), &QToolButton::clicked, this,
            [this] { performScan(mHomePageView->scanButton()); });
    connect(mHomePageView->advanceScanButton(), &QToolButton::clicked, this,
            [this] { performAdvanceScan(mHomePageView->advanceScanButton()); });
    connect(mHomePageView->toolsButton(), &QToolButton::clicked, this,
            [this] { goToTool(mHomePageView->toolsButton()); });
    connect(mHomePageView->helpButton(), &QToolButton::clicked, this,
            [this] { launchHelp(mHomePageView->helpButton()); });
    connect(mHomePageView->exitButton(), &QToolButton::clicked, this, [this] {
        mHomePageView->exitButton()->resetHover();
        quitApplication();
    });

    buildMenus();
    // The cast gives null when the application object has no GUI part, and the logout guard is
    // then left out. The direct connection makes commitData() run before the signal returns, while
    // the session manager can still be told to cancel.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &MainWindow::commitData,
                Qt::DirectConnection);

    // Start-up: idle, nothing saved, the home page in the carrier, the shared state wired. The data handler
    // is made once and lives until the process ends.
    AppState& state = AppState::shared();
    // A second window finds the handler already there and shares it instead of replacing it.
    if (!state.dataHandlrObj()) state.setDataHandlrObj(new QLDataHandler);
    state.setApplicationStatusTo(StatusIdle);
    state.setFileSavedOrNot(false);
    state.setCarrierView(mCarrierView);
    state.setHomeView(mHomePageView);
    state.showView(mHomePageView);
    mHomePageView->scanButton()->setEnabled(true);

    resize(780, 560);
    setMinimumSize(720, 500);
    // Comes after resize(), because centring works from the window's current size.
    centreOnScreen(this);
}

MainWindow::~MainWindow() {
    AppState& state = AppState::shared();
    // AppState outlives the window, so its pointers must not stay behind. The comparison protects
    // a newer window: if B was built after A, destroying A leaves B's carrier and home page
    // registered.
    if (state.carrierView() == mCarrierView) {
        state.setCarrierView(nullptr);
        state.setHomeView(nullptr);
    }
}

void MainWindow::buildWizard() {
    mVolumeHandlerObj = new QLVolumesHandler(mCarrierView);
    mLocationSaveObj = new QLLocationSaver(mCarrierView);
    mScanningObj = new QLScanner(mCarrierView);
    mSearchHandlerObj = new QLSearchHandler(mCarrierView);
    mScanControllerObj =
        new QLScanController(mVolumeHandlerObj, mLocationSaveObj, mScanningObj, mSearchHandlerObj, this);
    // The buttons are passed in the order forward, back, home; nullptr stands for one that is not
    // handed over. On the scanner page the search button is the forward one.
    mScanControllerObj->connectButtons(mVolumeHandlerObj->nextButton(), nullptr,
                                       mVolumeHandlerObj->homeButton());
    mScanControllerObj->connectButtons(mLocationSaveObj->nextButton(), mLocationSaveObj->backButton(),
                                       mLocationSaveObj->homeButton());
    mScanControllerObj->connectButtons(mScanningObj->searchButton(), mScanningObj->backButton(),
                                       mScanningObj->homeButton());
    mScanControllerObj->connectButtons(nullptr, mSearchHandlerObj->backButton(), nullptr);
    // The casts give the braced list one common type, which the loop needs to deduce it.
    for (QWidget* page : {static_cast<QWidget*>(mVolumeHandlerObj), static_cast<QWidget*>(mLocationSaveObj),
                          static_cast<QWidget*>(mScanningObj), static_cast<QWidget*>(mSearchHandlerObj)})
        page->hide();
}

void MainWindow::buildMenus() {
    mQuitAction = new QAction(QStringLiteral("&Quit Quenlo"), this);
    mQuitAction->setObjectName(QStringLiteral("mQuitAction"));
    mQuitAction->setShortcut(QKeySequence::Quit);
    // With the application-wide context the shortcut also works while another window of the
    // program, such as About or help, has the focus.
    mQuitAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(mQuitAction, &QAction::triggered, this, &MainWindow::quitApplication);
    addAction(mQuitAction);

    auto* helpAction = new QAction(QStringLiteral("Quenlo &Help"), this);
    helpAction->setObjectName(QStringLiteral("mHelpAction"));
    helpAction->setShortcut(QKeySequence::HelpContents);
    connect(helpAction, &QAction::triggered, this, [this] { launchHelp(nullptr); });
    auto* aboutAction = new QAction(QStringLiteral("&About Quenlo"), this);
    aboutAction->setObjectName(QStringLiteral("mAboutAction"));
    connect(aboutAction, &QAction::triggered, this, &MainWindow::lauchAboutPanel);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(mQuitAction);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(helpAction);
    help->addAction(aboutAction);
}

void MainWindow::centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // move() places the frame with its title bar, so the frame is what gets centred. A 780 x 560
    // frame in a 1920 x 1080 area starting at (0, 0) lands at (570, 260).
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// sender may be null in this and the other home page actions: the action still runs and no button
// is reset. The help menu entry relies on this.
void MainWindow::performScan(TrackButton* sender) {
    mScanControllerObj->handlingOverToScan();
    if (sender) sender->resetHover();
}

void MainWindow::performAdvanceScan(TrackButton* sender) {
    mScanControllerObj->handlingOverToAdvScan();
    if (sender) sender->resetHover();
}

void MainWindow::goToTool(TrackButton* sender) {
    AppState::shared().removeCurrentView();
    mToolHandlerObj->controlTheToolOperation();
    if (sender) sender->resetHover();
}

void MainWindow::launchHelp(TrackButton* sender) {
    mHelpWindow->showHelp(Resources::path(QStringLiteral("HELP_QL/main_help.htm")));
    if (sender) sender->resetHover();
}

void MainWindow::lauchAboutPanel() {
    mAboutWindow->refreshLinks();
    mAboutWindow->show();
    mAboutWindow->raise();
    mAboutWindow->activateWindow();
    // The size has to settle before centreOnScreen() measures the frame.
    mAboutWindow->adjustSize();
    centreOnScreen(mAboutWindow);
}

void MainWindow::aboutPanelOrderOut() {
    mAboutWindow->hide();
}

void MainWindow::launchWebSite(int tag) {
    // An empty setting opens nothing. The web address must bring its own http or https scheme,
    // since Launcher::openUrl() refuses text without one.
    if (tag == 0) {
        const QString site = Settings::webSite();
        if (!site.isEmpty()) Launcher::openUrl(site);
    } else {
        const QString mail = Settings::salesMail();
        if (!mail.isEmpty()) Launcher::openUrl(QStringLiteral("mailto:") + mail);
    }
}

bool MainWindow::canQuit() {
    ui::assertGuiThread();
    const int32_t status = AppState::shared().applicationStatus();
    if (status == StatusIdle || status == StatusDisconnected) return true;
    // For example, StatusSaving matches the second row, so QL_SAVE_IN_PROGRESS is shown and the
    // answer is false.
    for (const BusyAlert& busy : kBusyAlerts) {
        if (busy.status == status) {
            // The window itself stands in when no carrier is registered.
            QWidget* over = AppState::shared().carrierView();
            if (!over) over = this;
            Alerts::showKeys(over, busy.title, busy.message);
            return false;
        }
    }
    // A status no page sets: refuse without an alert rather than end work nobody can see.
    std::fprintf(stderr, "MainWindow: quit refused at the unknown status %d\n", status);
    return false;
}

void MainWindow::quitApplication() {
    if (canQuit()) terminate();
}

void MainWindow::answerLogout(const std::function<void()>& cancel) {
    // canQuit() is asked first, so the alert appears even when cancel is empty. A permitted logout
    // does not call terminate() here.
    if (!canQuit() && cancel) cancel();
}

void MainWindow::commitData(QSessionManager& manager) {
    answerLogout([&manager] { manager.cancel(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!canQuit()) {
        event->ignore();
        return;
    }
    // Must come before terminate(), which may end the process without returning.
    event->accept();
    terminate();
}

void MainWindow::setTerminateHandler(std::function<void()> handler) {
    // An empty function tests as false in terminate(), which then takes its normal way out.
    g_terminateHandler = std::move(handler);
}

void MainWindow::terminate() {
    // Preview copies do not outlive the application.
    if (QLDataHandler* handler = AppState::shared().dataHandlrObj()) handler->clearPreviews();
    if (g_terminateHandler) {
        g_terminateHandler();
        return;
    }
    // _exit() skips destructors, so no thread object is torn down under a running worker. It also
    // skips the usual flushing of the output streams, which is why settings and streams are
    // written out by hand just before.
    if (Workers::alive() > 0) {
        Settings::sync();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    // Only asks the event loop to end: terminate() returns to its caller, and the normal clean-up
    // follows.
    QCoreApplication::quit();
}

} // namespace ql
