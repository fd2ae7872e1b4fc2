// The main window and the controller behind it: the carrier in which one page is shown at a time, the
// home page and its actions, About, the help window and the guard that refuses to quit while work runs.
#pragma once

#include <QMainWindow>

#include <functional>

class QAction;
class QSessionManager;
class QStackedWidget;

namespace ql {

class AboutPanel;
class HelpWindow;
class HomePage;
class QLLocationSaver;
class QLScanController;
class QLScanner;
class QLSearchHandler;
class QLToolHandler;
class QLVolumesHandler;
class TrackButton;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Home page actions; each puts the pressed button's normal image back.
    void performScan(TrackButton* sender);
    void performAdvanceScan(TrackButton* sender);
    void goToTool(TrackButton* sender);
    void launchHelp(TrackButton* sender);
    void lauchAboutPanel();
    void aboutPanelOrderOut();
    // tag 0: the web page; any other tag: a mail to the sales address.
    void launchWebSite(int tag);

    // True at the idle and the disconnected status; otherwise shows the alert of the running work over
    // the window and answers false. The close button, Quit and the desktop's logout all ask it.
    bool canQuit();
    // Quits when canQuit() allows it.
    void quitApplication();
    // The desktop's logout request: cancel() is called when quitting is refused.
    void answerLogout(const std::function<void()>& cancel);

    // Ends the application. A worker may still be inside the core (after a disconnect); its thread is
    // never destroyed while it runs: the settings are written and the process ends at once.
    static void terminate();
    // Replaces what terminate() does (nothing restores the real end); for tests.
    static void setTerminateHandler(std::function<void()> handler);

    QStackedWidget* carrierView() const { return mCarrierView; }
    HomePage* homePage() const { return mHomePageView; }
    AboutPanel* aboutWindow() const { return mAboutWindow; }
    HelpWindow* helpWindow() const { return mHelpWindow; }
    QAction* quitAction() const { return mQuitAction; }
    QLToolHandler* toolHandler() const { return mToolHandlerObj; }
    QLScanController* scanController() const { return mScanControllerObj; }
    QLVolumesHandler* volumesPage() const { return mVolumeHandlerObj; }
    QLLocationSaver* locationPage() const { return mLocationSaveObj; }
    QLScanner* scannerPage() const { return mScanningObj; }
    QLSearchHandler* searchPage() const { return mSearchHandlerObj; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildWizard();
    void commitData(QSessionManager& manager);
    static void centreOnScreen(QWidget* window);

    QStackedWidget* mCarrierView = nullptr;
    HomePage* mHomePageView = nullptr;
    AboutPanel* mAboutWindow = nullptr;
    HelpWindow* mHelpWindow = nullptr;
    // One wizard for Scan and Advanced Scan; they differ in the volumes page's view.
    QLScanController* mScanControllerObj = nullptr;
    QLVolumesHandler* mVolumeHandlerObj = nullptr;
    QLLocationSaver* mLocationSaveObj = nullptr;
    QLScanner* mScanningObj = nullptr;
    QLSearchHandler* mSearchHandlerObj = nullptr;
    QLToolHandler* mToolHandlerObj = nullptr;
    QAction* mQuitAction = nullptr;
};

} // namespace ql
