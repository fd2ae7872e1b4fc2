// The scan wizard on a real X display, grabbed from the screen.
#include "ScreenVariants.h"
#include "WizardScreens.h"

namespace {

using WizardOnScreen = apptest::OnScreen<apptest::WizardScreens>;

// The bodies here only call a method inherited from the fixture type, so a change to a screen's
// steps or expectations belongs in that method, and a new screen runs on the display only once it
// has a TEST_F of its own here.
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
