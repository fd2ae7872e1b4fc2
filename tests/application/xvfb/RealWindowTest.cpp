// A real window on an X server: the built executable found by its title, a screenshot of the screen, a
// click on Scan that opens the wizard on the volumes of a sysroot, and Ctrl+Q ending it with status 0; in
// process, About and the refused quit during a scan, grabbed from the screen. Each wait on another program is
// bounded and a failure names its step.
#include "AboutPanel.h"
#include "AppState.h"
#include "CardSystem.h"
#include "GuiTest.h"
#include "HomePage.h"
#include "MainWindow.h"
#include "Privilege.h"
#include "QtPrinters.h"
#include "Screenshots.h"
#include "Skips.h"
#include "Strings.h"
#include "ToolRunner.h"
#include "TrackButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// One bounded external step; its name is in every failure.
testsupport::ToolResult step(const char* name, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"timeout", "60"});
    testsupport::ToolResult r = testsupport::RunTool(argv, testsupport::EnvironmentWith({}));
    EXPECT_EQ(r.exitCode, 0) << "step \"" << name << "\" failed: " << testsupport::CommandLine(argv) << "\n"
                             << r.out << r.err;
    return r;
}

// The application started as a child; killed if the test ends before it did.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // No PKEXEC_UID or SUDO_UID: a root child that has them is a privileged copy, which drops the test
        // seams and would list this machine's disks instead of the sysroot's.
        std::vector<std::string> env =
            testsupport::EnvironmentWith({}, {"QT_QPA_PLATFORM", "PKEXEC_UID", "SUDO_UID"});
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        errPath_ = apptest::screenshotPath(QStringLiteral("home-xvfb.stderr")).toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // The exit status within the timeout, or nothing.
    std::optional<int> waitStatus(std::chrono::seconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
    const std::string& errPath() const { return errPath_; }

private:
    pid_t pid_ = -1;
    std::string errPath_;
};

// Where the home page's Scan button lies in a main window, from a window of this process laid out alike.
QPoint scanButtonInWindow() {
    ql::MainWindow twin;
    twin.show();
    if (!QTest::qWaitForWindowExposed(&twin)) return {};
    ql::TrackButton* scan = twin.homePage()->scanButton();
    return scan->mapTo(&twin, scan->rect().center());
}

// The share of pixels that differ between two grabs of the same size.
double changed(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            differ += x.pixel(col, row) != y.pixel(col, row);
    return double(differ) / double(qint64(x.width()) * x.height());
}

TEST(RealWindow, TheExecutableOpensItsWindowWalksIntoTheWizardAndCtrlQEndsItWithZero) {
    APPTEST_REQUIRE_DISPLAY();
    if (!testsupport::FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << testsupport::FatImageBuilder::MissingTools();
    // The child lists the volumes of a sysroot of image files: a FAT32 card.
    apptest::CardSystem system;
    system.insertCard(testsupport::FatType::Fat32, 40);
    const QPoint scan = scanButtonInWindow();
    ASSERT_FALSE(scan.isNull()) << "the twin window was shown";
    Child app({QUENLO_APP_EXECUTABLE, "-un", ql::privilege::kRelaunchMarker});
    ASSERT_TRUE(app.started()) << "step \"start\" failed";

    const testsupport::ToolResult found =
        step("find the window", {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quenlo$"});
    ASSERT_EQ(found.exitCode, 0);
    const std::string window = found.out.substr(0, found.out.find('\n'));
    ASSERT_FALSE(window.empty()) << "step \"find the window\" gave no window id";

    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // the first paint after mapping
    const std::string shot = apptest::screenshotPath(QStringLiteral("home-xvfb.png")).toStdString();
    ASSERT_EQ(step("screenshot", {"import", "-window", "root", shot}).exitCode, 0);
    const testsupport::ToolResult colours = step("count colours", {"identify", "-format", "%k", shot});
    ASSERT_EQ(colours.exitCode, 0);
    EXPECT_GT(std::stoi(colours.out), 16) << "the screenshot shows more than a blank screen";

    // Scan, as a person clicks it: the volumes page replaces the home page.
    ASSERT_EQ(step("click Scan", {"xdotool", "mousemove", "--sync", "--window", window,
                                  std::to_string(scan.x()), std::to_string(scan.y()), "click", "1"})
                  .exitCode,
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string wizardShot =
        apptest::screenshotPath(QStringLiteral("wizard-real-xvfb.png")).toStdString();
    ASSERT_EQ(step("screenshot the wizard", {"import", "-window", "root", wizardShot}).exitCode, 0);
    EXPECT_GT(changed(QImage(QString::fromStdString(shot)), QImage(QString::fromStdString(wizardShot))), 0.2)
        << "the window shows another page after Scan";

    ASSERT_EQ(step("focus the window", {"xdotool", "windowfocus", "--sync", window}).exitCode, 0);
    ASSERT_EQ(step("press ctrl+q", {"xdotool", "key", "ctrl+q"}).exitCode, 0);
    const std::optional<int> status = app.waitStatus(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "step \"quit\" failed: the application still runs 60 s after Ctrl+Q";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by a signal; stderr in " << app.errPath();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "stderr in " << app.errPath();
}

class OnScreen : public testing::Test {
protected:
    void SetUp() override {
        APPTEST_REQUIRE_DISPLAY();
        ql::MainWindow::setTerminateHandler([this] { ++terminated; });
        window = std::make_unique<ql::MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        ql::MainWindow::setTerminateHandler({});
        ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
    }

    static QImage screen() {
        QTest::qWait(300);
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }

    int terminated = 0;
    std::unique_ptr<ql::MainWindow> window;
};

TEST_F(OnScreen, MainWindowWithAboutOpen) {
    window->lauchAboutPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->aboutWindow()));
    const QImage image = screen();
    const QRect about = window->aboutWindow()->frameGeometry();
    ASSERT_TRUE(image.rect().contains(about)) << "About lies on the screen";
    EXPECT_GT(apptest::colourCount(image.copy(about)), 16);
    EXPECT_TRUE(apptest::saveScreenshot(image, QStringLiteral("about-xvfb.png")));
}

TEST_F(OnScreen, QuitDuringAScanIsRefusedWithTheScanAlertOverTheHomeScreen) {
    ql::AppState::shared().setApplicationStatusTo(ql::StatusScanning);
    window->quitAction()->trigger();
    QMessageBox* alert = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (alert = window->findChild<QMessageBox*>(QStringLiteral("alertSheet"))) && alert->isVisible(), 10000);
    ASSERT_TRUE(alert && alert->isVisible()) << "the alert appeared";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    EXPECT_EQ(alert->text(), ql::Strings::get("QL_SCAN_IN_PROGRESS"));
    EXPECT_EQ(alert->informativeText(), ql::Strings::get("QL_SCAN_IN_PROGRESS_DETAIL"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(apptest::saveScreenshot(screen(), QStringLiteral("quit-refused-xvfb.png")));

    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(window->isVisible());
    QAbstractButton* ok = alert->buttons().value(0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    ok->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QMessageBox*>(QStringLiteral("alertSheet")) == nullptr, 10000);
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusScanning) << "the scan goes on";
    EXPECT_EQ(terminated, 0);
}

} // namespace
