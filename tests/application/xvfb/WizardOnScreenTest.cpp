// The scan wizard on a real X display, grabbed from the screen.
#include "GuiTest.h"
#include "Screenshots.h"
#include "WizardScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

class WizardOnScreen : public apptest::WizardScreens {
protected:
    void SetUp() override {
        APPTEST_REQUIRE_DISPLAY();
        WizardScreens::SetUp();
    }
    QImage shot() override {
        QTest::qWait(300);
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }
    QString suffix() const override { return QStringLiteral("-xvfb"); }
};

TEST_F(WizardOnScreen, VolumeTableWithTheCard) {
    volumeTableWithTheCard();
}

TEST_F(WizardOnScreen, VolumeTableWithAnHfsVolume) {
    volumeTableWithAnHfsVolume();
}

TEST_F(WizardOnScreen, OutlineWithTheDisk) {
    outlineWithTheDisk();
}

TEST_F(WizardOnScreen, SaveLocationAndItsChooser) {
    saveLocationAndItsChooser();
}

TEST_F(WizardOnScreen, SaveLocationOnTheCardRefused) {
    saveLocationOnTheCardRefused();
}

TEST_F(WizardOnScreen, DeepScanHeldPausedAndCompleted) {
    deepScanHeldPausedAndCompleted();
}

TEST_F(WizardOnScreen, ScanEndedByADisconnect) {
    scanEndedByADisconnect();
}

TEST_F(WizardOnScreen, VolumeGoneBeforeTheScan) {
    volumeGoneBeforeTheScan();
}

} // namespace
