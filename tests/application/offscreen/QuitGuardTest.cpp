// The one quit guard behind the close button, Quit and the desktop's logout: allowed at the idle and the
// disconnected status, refused with the alert of the running work otherwise.
#include "MainWindowFixture.h"
#include "Strings.h"

#include <QAction>

#include <string>

namespace {

// Crosses six application statuses with three ways of ending the application and checks how the
// window reacts to each pair. quitCases builds the pairs, and the parameterised test puts the
// status into the shared application state, drives one path on the fixture's window, then reads
// the fixture's termination count and its recorded alerts. A null title key is the one marker for
// an allowed quit, and the other expectations follow from it.
enum class Path { Close, Quit, Logout };

struct QuitCase {
    int32_t status;
    Path path;
    const char* titleKey; // nullptr: quitting is allowed
    const char* messageKey;
};

// Path and status are joined because gtest needs a different name for each case; the status alone
// would occur three times, once for each path.
std::string nameOf(const testing::TestParamInfo<QuitCase>& info) {
    const char* path = info.param.path == Path::Close  ? "Close"
                       : info.param.path == Path::Quit ? "Quit"
                                                       : "Logout";
    return std::string(path) + "AtStatus" + std::to_string(info.param.status);
}

std::vector<QuitCase> quitCases() {
    struct Row {
        int32_t status;
        const char* title;
        const char* message;
    };
    const Row rows[] = {
        {ql::StatusIdle, nullptr, nullptr},
        {ql::StatusScanning, "QL_SCAN_IN_PROGRESS", "QL_SCAN_IN_PROGRESS_DETAIL"},
        {ql::StatusSaving, "QL_SAVE_IN_PROGRESS", "QL_SAVE_IN_PROGRESS_DETAIL"},
        {ql::StatusSearching, "QL_SEARCH_IN_PROGRESS", "QL_SEARCH_IN_PROGRESS_DETAIL"},
        {ql::StatusWiping, "QL_WIPE_IN_PROGRESS", "QL_WIPE_IN_PROGRESS_DETAIL"},
        {ql::StatusDisconnected, nullptr, nullptr},
    };
    std::vector<QuitCase> cases;
    // Three paths times six rows give 18 cases, grouped by path.
    for (Path path : {Path::Close, Path::Quit, Path::Logout})
        for (const Row& r : rows)
            cases.push_back({r.status, path, r.title, r.message});
    return cases;
}

class QuitGuard : public apptest::MainWindowFixture, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitGuard, QuitsOrShowsTheAlertOfTheRunningWork) {
    const QuitCase& c = GetParam();
    ql::AppState::shared().setApplicationStatusTo(c.status);
    bool cancelled = false;
    bool closed = false;
    switch (c.path) {
    case Path::Close:
        closed = window->close();
        break;
    case Path::Quit:
        window->quitAction()->trigger();
        break;
    case Path::Logout:
        window->answerLogout([&] { cancelled = true; });
        break;
    }

    // Example: Quit at the idle status expects one termination, Logout at the same status none,
    // and Quit while scanning none.
    const bool allowed = c.titleKey == nullptr;
    // An allowed logout is the session's to carry out: nothing ends here.
    EXPECT_EQ(terminated, allowed && c.path != Path::Logout ? 1 : 0);
    if (c.path == Path::Close) {
        EXPECT_EQ(closed, allowed);
        EXPECT_EQ(window->isVisible(), !allowed) << "a refused close leaves the window open";
    }
    if (c.path == Path::Logout) {
        EXPECT_EQ(cancelled, !allowed);
    }
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), c.status) << "the work goes on";
    if (allowed) {
        EXPECT_TRUE(alerts.shown().empty());
        return;
    }
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(alerts.shown().size(), 1u);
    const apptest::AlertRecorder::Shown& shown = alerts.shown()[0];
    EXPECT_EQ(shown.alert.title, ql::Strings::get(c.titleKey));
    EXPECT_EQ(shown.alert.message, ql::Strings::get(c.messageKey));
    // If a lookup of a missing key gave back the key, both sides of the title check above would
    // match; this line rules that out.
    EXPECT_NE(shown.alert.title, QString::fromLatin1(c.titleKey)) << "the strings file has the key";
    EXPECT_EQ(shown.alert.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(shown.alert.icon, QMessageBox::Critical);
    ASSERT_TRUE(shown.window);
    EXPECT_EQ(shown.window->window(), window.get()) << "the alert is a sheet on the main window";

    // Dismissing it changes nothing.
    alerts.answer(0, 0);
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), c.status);
}

INSTANTIATE_TEST_SUITE_P(AllStatuses, QuitGuard, testing::ValuesIn(quitCases()), nameOf);

} // namespace
