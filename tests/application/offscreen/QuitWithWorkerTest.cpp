// A quit allowed while a worker is still inside the core (the device went away during a scan) ends the
// process with status 0 and never destroys the running thread.
#include "AppState.h"
#include "CoreBinding.h"
#include "MainWindow.h"
#include "ScriptedCore.h"
#include "Workers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Keeps a worker blocked inside a scripted scan and checks quitting and worker counting around it.
// The first test runs its body in a child process, because a successful quit ends the process and
// only the parent can then judge the exit code and the error output. The second stays in process
// and lets the scan go.
void ignoreMessages(_Message1, _DataRecoverd*) {}

void quitWhileAScanIsHeld() {
    apptest::ScriptedCore core;
    core.holdScans();
    ql::Workers::start([] {
        char volume[] = "/media/tester/CARD";
        ql::core::QL_NormalScan(volume, ignoreMessages, nullptr);
    });
    // On a timeout the body returns without exiting, which EXPECT_EXIT reports as a failure.
    if (!core.waitForHeldScan(std::chrono::seconds(30))) return;
    ql::AppState::shared().setApplicationStatusTo(ql::StatusDisconnected);
    ql::MainWindow window;
    window.show();
    window.quitApplication();
}

TEST(QuitWithWorker, AtTheDisconnectedStatusEndsWithZeroWithoutDestroyingTheThread) {
    using testing::AllOf;
    using testing::HasSubstr;
    using testing::Not;
    EXPECT_EXIT(quitWhileAScanIsHeld(), testing::ExitedWithCode(0),
                AllOf(Not(HasSubstr("QThread: Destroyed")), Not(HasSubstr("terminate called"))));
}

TEST(QuitWithWorker, WorkersAreCountedUntilTheyReturn) {
    apptest::ScriptedCore core;
    core.holdScans();
    // Later counts are compared with this baseline, so workers already alive do not matter.
    const int before = ql::Workers::alive();
    ql::Workers::start([] {
        char volume[] = "/media/tester/CARD";
        ql::core::QL_QuickScan(volume, ignoreMessages, nullptr);
    });
    ASSERT_TRUE(core.waitForHeldScan(std::chrono::seconds(30)));
    EXPECT_EQ(ql::Workers::alive(), before + 1);
    core.releaseScans();
    // The worker still has to return after the release, so the count is polled: 3000 waits of 10
    // ms bound it to about 30 seconds.
    for (int i = 0; i < 3000 && ql::Workers::alive() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ql::Workers::alive(), before);
    EXPECT_EQ(core.calls(), std::vector<std::string>{"QuickScan /media/tester/CARD"});
}

} // namespace
