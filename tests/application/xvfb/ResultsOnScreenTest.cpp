// The results page and the search page on a real X display, grabbed from the screen.
#include "ResultsScreens.h"
#include "ScreenVariants.h"

namespace {

using ResultsOnScreen = apptest::OnScreen<apptest::ResultsScreens>;

TEST_F(ResultsOnScreen, ListTreeAndInformation) {
    listTreeAndInformation();
}

TEST_F(ResultsOnScreen, SaveHeldAtAFileAndCompleted) {
    saveHeldAtAFileAndCompleted();
}

TEST_F(ResultsOnScreen, SaveRefusedForSpace) {
    saveRefusedForSpace();
}

TEST_F(ResultsOnScreen, SaveEndedByADisconnect) {
    saveEndedByADisconnect();
}

TEST_F(ResultsOnScreen, SearchPageWithMatches) {
    searchPageWithMatches();
}

} // namespace
