// The scan wizard's page walk on fake pages that record what they are told: Next only past a page that
// agrees, Back whatever the page answers, Home telling no page, the two openings on the volumes page's
// two views, and no step before page 0 or past page 3.
#include "AppState.h"
#include "QLScanController.h"
#include "QtPrinters.h"

#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One list for all four pages, so that the order of calls between pages can be compared, such as
// one page's leaving before the next one's entry.
std::vector<std::string> g_calls; // every fake page's calls, in order

class FakePage : public ql::VolumesWizardPage {
public:
    explicit FakePage(std::string name) : name_(std::move(name)) {}
    void switchIn(bool forward) override {
        g_calls.push_back(name_ + (forward ? " in forward" : " in back"));
    }
    // The call is recorded before the answer is given, so a refused step still leaves its "out"
    // entry.
    bool switchOut(bool forward) override {
        g_calls.push_back(name_ + (forward ? " out forward" : " out back"));
        return answer;
    }
    // The view is a member of the page, so whoever receives the pointer must not delete it.
    QWidget* selfView() override { return &view; }
    void changeViewOnTag(int tag) override { g_calls.push_back(name_ + " tab " + std::to_string(tag)); }

    bool answer = true;
    QWidget view;

private:
    std::string name_;
};

class Wizard : public ::testing::Test {
protected:
    // The shared state and g_calls outlive a single test, so both are set up anew. The carrier is
    // registered before showView, which needs it to show the home page in. The constructor's
    // argument order gives the pages their numbers, 0 to 3.
    void SetUp() override {
        g_calls.clear();
        ql::AppState& state = ql::AppState::shared();
        state.setCarrierView(&carrier);
        state.setHomeView(&home);
        state.showView(&home);
        controller = std::make_unique<ql::QLScanController>(&volumes, &location, &results, &search);
    }
    // Runs before the fixture's members are destroyed, so the shared state keeps no pointer to a
    // dead widget. The status is put back for tests that changed it.
    void TearDown() override {
        ql::AppState& state = ql::AppState::shared();
        state.setCarrierView(nullptr);
        state.setHomeView(nullptr);
        state.setApplicationStatusTo(ql::StatusIdle);
    }

    QWidget* shown() const { return carrier.currentWidget(); }
    // The calls since the last look, then forgotten.
    std::vector<std::string> calls() {
        std::vector<std::string> c;
        c.swap(g_calls);
        return c;
    }

    // Declared first so that it is destroyed last. Shown widgets become its children, and a Qt
    // parent deletes the children it still has; here they are members that must go first and
    // detach themselves.
    QStackedWidget carrier;
    QWidget home;
    FakePage volumes{"volumes"};
    FakePage location{"location"};
    FakePage results{"results"};
    FakePage search{"search"};
    std::unique_ptr<ql::QLScanController> controller;
};

using Calls = std::vector<std::string>;

TEST_F(Wizard, ScanOpensTheVolumeTableAtPageZeroAndNextGoesOnOnlyWhenThePageAgrees) {
    controller->handlingOverToScan();
    // The tab is set before the page is entered, so switchIn already runs on the right view.
    EXPECT_EQ(calls(), (Calls{"volumes tab 0", "volumes in forward"}));
    EXPECT_EQ(controller->currentState(), 0);
    EXPECT_EQ(shown(), &volumes.view);

    controller->goNext();
    EXPECT_EQ(calls(), (Calls{"volumes out forward", "location in forward"}));
    EXPECT_EQ(shown(), &location.view);

    location.answer = false;
    controller->goNext();
    EXPECT_EQ(calls(), (Calls{"location out forward"})) << "refused: no page is entered";
    EXPECT_EQ(controller->currentState(), 1);
    EXPECT_EQ(shown(), &location.view);
    EXPECT_EQ(carrier.count(), 1) << "one page at a time";
}

TEST_F(Wizard, BackIgnoresThePagesAnswerAndEntersThePageBefore) {
    controller->handlingOverToScan();
    controller->goNext();
    controller->goNext();
    ASSERT_EQ(controller->currentState(), 2);
    calls();
    // The same answer stops a Next, so going back here shows that the direction decides whether it
    // counts.
    results.answer = false;
    controller->goBack();
    EXPECT_EQ(calls(), (Calls{"results out back", "location in back"}));
    EXPECT_EQ(controller->currentState(), 1);
    EXPECT_EQ(shown(), &location.view);
}

TEST_F(Wizard, HomeTellsNoPageAndShowsTheHomePageAtTheIdleStatus) {
    controller->handlingOverToScan();
    controller->goNext();
    calls();
    // Starting from a status other than idle shows that goHome sets it.
    ql::AppState::shared().setApplicationStatusTo(ql::StatusDisconnected);
    controller->goHome();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    EXPECT_EQ(shown(), &home);
    EXPECT_EQ(controller->currentState(), 0);
}

TEST_F(Wizard, AdvancedScanOpensTheOutlineAtPageZeroAndLeadsToTheSamePageOne) {
    controller->handlingOverToScan();
    controller->goNext();
    controller->goNext();
    calls();
    controller->handlingOverToAdvScan();
    // The opening comes from page 2, yet the record holds no "results out": the page left behind
    // is not told.
    EXPECT_EQ(calls(), (Calls{"volumes tab 1", "volumes in forward"})) << "every opening starts at page 0";
    EXPECT_EQ(controller->currentState(), 0);
    controller->goNext();
    EXPECT_EQ(calls(), (Calls{"volumes out forward", "location in forward"}));
    EXPECT_EQ(shown(), &location.view);
}

TEST_F(Wizard, ThereIsNoBackBeforePageZeroAndNoNextPastPageThree) {
    controller->handlingOverToScan();
    calls();
    controller->goBack();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(controller->currentState(), 0);
    // Three agreed steps lead from page 0 to page 3, the last one.
    for (int i = 0; i < 3; ++i)
        controller->goNext();
    ASSERT_EQ(controller->currentState(), 3);
    EXPECT_EQ(shown(), &search.view);
    calls();
    controller->goNext();
    EXPECT_TRUE(calls().empty()) << "the last page is not even asked";
    EXPECT_EQ(controller->currentState(), 3);
}

TEST_F(Wizard, PagesByNumber) {
    EXPECT_EQ(controller->retrieveObjectFromValue(0), &volumes);
    EXPECT_EQ(controller->retrieveObjectFromValue(1), &location);
    EXPECT_EQ(controller->retrieveObjectFromValue(2), &results);
    EXPECT_EQ(controller->retrieveObjectFromValue(3), &search);
    // Numbers on either side of 0 to 3 give a null pointer, which callers have to check for.
    EXPECT_EQ(controller->retrieveObjectFromValue(4), nullptr);
    EXPECT_EQ(controller->retrieveObjectFromValue(-1), nullptr);
}

} // namespace
