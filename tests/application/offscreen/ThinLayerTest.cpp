// The hand-over to the GUI thread, the alert sheets with their completion functions, and what the
// launcher accepts.
#include "Alerts.h"
#include "LauncherRecorder.h"
#include "QtPrinters.h"
#include "TempDir.h"
#include "Ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs the thin layer between the program and Qt with real threads and real widgets. The thread
// that runs the tests is the GUI thread, so functions handed over by a worker run only while a
// test serves events, and waits for them or for a window therefore poll with
// QTRY_VERIFY_WITH_TIMEOUT. The alert tests find the message box by its object name, answer it
// with a click or a key, and check the index given to the completion function. The launcher test
// reads back what was accepted from a recorder.
TEST(RunOnGui, OnTheGuiThreadItIsADirectCall) {
    bool ran = false;
    ql::ui::runOnGui([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(RunOnGui, FromAWorkerItQueuesOrWaitsAndAlwaysRunsOnTheGuiThread) {
    QThread* gui = QThread::currentThread();
    // Atomic, since these are written on one thread and read on another. Null means that the
    // function has not run yet.
    std::atomic<QThread*> queuedOn{nullptr};
    std::atomic<QThread*> blockingOn{nullptr};
    std::atomic<bool> returnedBeforeRun{false};
    std::atomic<bool> blockingDoneBeforeReturn{false};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        ql::ui::runOnGui([&] { queuedOn = QThread::currentThread(); });
        returnedBeforeRun = queuedOn.load() == nullptr;
        // The second argument asks runOnGui to wait for the function to finish. It can return only
        // because the GUI thread is serving events meanwhile.
        ql::ui::runOnGui([&] { blockingOn = QThread::currentThread(); }, true);
        blockingDoneBeforeReturn = blockingOn.load() != nullptr;
        // Set last, so once the loop below sees it the worker has stored all the other results.
        workerDone = true;
    });
    // The GUI thread keeps serving events; it never waits for the worker itself.
    QTRY_VERIFY_WITH_TIMEOUT(workerDone.load(), 10000);
    worker.join();
    EXPECT_TRUE(returnedBeforeRun.load()) << "a queued call returns at once";
    EXPECT_EQ(queuedOn.load(), gui);
    EXPECT_EQ(blockingOn.load(), gui);
    EXPECT_TRUE(blockingDoneBeforeReturn.load()) << "a waiting call returns after the function ran";
}

// The assertion has to end the process inside the worker. _exit(0) is reached only if it lets the
// call through, and EXPECT_DEATH counts a zero status as a failure. _exit also leaves without
// running static destructors in the child process.
void touchFromAWorker() {
    std::thread([] { ql::ui::assertGuiThread(); }).join();
    _exit(0);
}

TEST(AssertGuiThread, OffTheGuiThreadItEndsTheProcessWithAMessage) {
    ql::ui::assertGuiThread(); // on the GUI thread: nothing happens
    EXPECT_DEATH(touchFromAWorker(), "called off the GUI thread");
}

TEST(AlertSheet, IsAWindowModalBoxWhoseCompletionGetsTheChosenButton) {
    QWidget page;
    page.resize(400, 300);
    page.show();
    // -1 is no button index, so an answer that never came cannot look like button 0.
    int chosen = -1;
    int calls = 0;
    ql::Alert alert;
    alert.title = QStringLiteral("Erase the volume?");
    alert.message = QStringLiteral("Everything on it is lost.");
    // The position in this list is the number that the completion gets: 0 for Erase, 1 for Cancel.
    // The first is also the default button.
    alert.buttons = {QStringLiteral("Erase"), QStringLiteral("Cancel")};
    alert.icon = QMessageBox::Warning;
    ql::Alerts::show(&page, alert, [&](int button) {
        chosen = button;
        ++calls;
    });
    auto* box = page.findChild<QMessageBox*>(QStringLiteral("alertSheet"));
    ASSERT_NE(box, nullptr) << "the sheet belongs to the page's window";
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), alert.title);
    EXPECT_EQ(box->informativeText(), alert.message);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    // Fatal, because the checks that follow rely on both buttons being there.
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Erase"));
    EXPECT_EQ(calls, 0) << "showing returns before the answer";

    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Cancel")) cancel = b;
    ASSERT_NE(cancel, nullptr);
    // click() calls its receivers before it returns, so the answer can be checked at once without
    // serving events.
    cancel->click();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(calls, 1);
    // The box is removed only after events have been served, so its disappearance has to be waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<QMessageBox*>(QStringLiteral("alertSheet")) == nullptr, 5000);
}

TEST(AlertSheet, ClosingItAnswersTheLastButton) {
    QWidget page;
    page.show();
    int chosen = -1;
    // No buttons are given, so the alert has its single default one, and the last index is 0.
    ql::Alerts::show(&page, ql::Alert{QStringLiteral("t"), QStringLiteral("m")},
                     [&](int button) { chosen = button; });
    auto* box = page.findChild<QMessageBox*>(QStringLiteral("alertSheet"));
    ASSERT_NE(box, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
    // Escape stands for any way of closing the box without choosing a button.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(chosen, 0) << "the one button, OK";
}

TEST(LauncherChecks, FoldersMustExistAndDevicesLieUnderDev) {
    // Declared before the first launch so that it can note the calls made from here on.
    apptest::LauncherRecorder launcher;
    testsupport::TempDir dir;
    EXPECT_TRUE(ql::Launcher::showFolder(QString::fromStdString(dir.Path())));
    EXPECT_FALSE(ql::Launcher::showFolder(QStringLiteral("relative/folder")));
    EXPECT_FALSE(ql::Launcher::showFolder(QString::fromStdString(dir.Join("missing"))));
    // A name that starts with a dash could be read as an option by the program that receives it.
    EXPECT_FALSE(ql::Launcher::showFolder(QStringLiteral("-h")));
    // An accepted device answers the name of the utility, a refused one an empty string.
    EXPECT_EQ(ql::Launcher::startFormatter(QStringLiteral("/dev/sdz1")), QStringLiteral("gnome-disks"));
    EXPECT_TRUE(ql::Launcher::startFormatter(QStringLiteral("--help")).isEmpty());
    EXPECT_TRUE(ql::Launcher::startFormatter(QStringLiteral("sdz1")).isEmpty());
    // Seven calls were made and five were refused. Refusals leave no entry, so exactly the first
    // showFolder and the first startFormatter remain.
    ASSERT_EQ(launcher.calls().size(), 2u);
    EXPECT_EQ(launcher.calls()[0].kind, QStringLiteral("folder"));
    // The folder is passed on as an encoded file URL, not as a plain path.
    EXPECT_EQ(launcher.calls()[0].argument,
              QUrl::fromLocalFile(QString::fromStdString(dir.Path())).toString(QUrl::FullyEncoded));
    EXPECT_EQ(launcher.calls()[1].kind, QStringLiteral("formatter"));
    EXPECT_EQ(launcher.calls()[1].argument, QStringLiteral("/dev/sdz1"));
}

} // namespace
