// The tools page and its erase on a real X display, grabbed from the screen.
#include "ScreenVariants.h"
#include "ToolsScreens.h"

namespace {

using ToolsOnScreen = apptest::OnScreen<apptest::ToolsScreens>;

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
