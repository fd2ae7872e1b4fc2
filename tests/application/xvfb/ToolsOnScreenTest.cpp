// The tools page and its erase on a real X display, grabbed from the screen.
#include "GuiTest.h"
#include "Screenshots.h"
#include "ToolsScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

class ToolsOnScreen : public apptest::ToolsScreens {
protected:
    void SetUp() override {
        APPTEST_REQUIRE_DISPLAY();
        ToolsScreens::SetUp();
    }
    void TearDown() override {
        if (window) ToolsScreens::TearDown();
    }
    QImage shot() override {
        QTest::qWait(300);
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }
    QString suffix() const override { return QStringLiteral("-xvfb"); }
};

TEST_F(ToolsOnScreen, PopUpOpenOnTheCards) {
    popUpOpenOnTheCards();
}

TEST_F(ToolsOnScreen, EraseConfirmation) {
    eraseConfirmation();
}

TEST_F(ToolsOnScreen, EraseHeldAtAStepThenFormat) {
    eraseHeldAtAStepThenFormat();
}

TEST_F(ToolsOnScreen, EraseFailed) {
    eraseFailed();
}

TEST_F(ToolsOnScreen, NoDiskUtility) {
    noDiskUtility();
}

} // namespace
