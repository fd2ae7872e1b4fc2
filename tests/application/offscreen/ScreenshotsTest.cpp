// Grabs of the home screen with the tools button under the pointer, of About and of the help window, left
// in <build>/screenshots/ for a person to look at.
#include "Screenshots.h"
#include "AboutPanel.h"
#include "HelpWindow.h"
#include "HomePage.h"
#include "MainWindowFixture.h"
#include "ResultsScreens.h"
#include "ScreenVariants.h"
#include "Strings.h"
#include "ToolsScreens.h"
#include "TrackButton.h"
#include "WizardScreens.h"

#include <QLabel>
#include <QTest>

namespace {

using Screens = apptest::MainWindowFixture;

// Brings windows into a chosen state, renders them to images and saves the images as PNG files.
// The tests on the main window do their own steps and check that the grab has more than 16
// colours, so a blank picture fails. The others each call one scenario of the tools, wizard or
// results screens, whose steps and checks live in those classes. No picture is compared with a
// stored one.
TEST_F(Screens, HomeWithToolsHovered) {
    ql::TrackButton* tools = window->homePage()->toolsButton();
    enter(tools);
    EXPECT_EQ(window->homePage()->descriptionField()->text(), ql::Strings::get("D_ToolDescription"));
    const QImage image = window->grab().toImage();
    EXPECT_GT(apptest::colourCount(image), 16);
    EXPECT_TRUE(apptest::saveScreenshot(image, QStringLiteral("home-tools-hover.png")));
}

TEST_F(Screens, HomeWithAdvancedScanHovered) {
    ql::TrackButton* advanced = window->homePage()->advanceScanButton();
    enter(advanced);
    // Confirms that the hover took effect before the grab, so the picture cannot show the page in
    // its resting state.
    EXPECT_EQ(window->homePage()->descriptionField()->text(), ql::Strings::get("D_AdvScanDescription"));
    const QImage image = window->grab().toImage();
    EXPECT_GT(apptest::colourCount(image), 16);
    EXPECT_TRUE(apptest::saveScreenshot(image, QStringLiteral("home-advanced-hover.png")));
}

TEST_F(Screens, About) {
    // Both settings are written before the panel is launched, so they are in place when it opens.
    QSettings().setValue(QStringLiteral("webSite"), QStringLiteral("https://example.org/quenlo"));
    QSettings().setValue(QStringLiteral("salesMail"), QStringLiteral("sales@example.org"));
    window->lauchAboutPanel();
    // Stops before the grab if the panel did not open, so no picture is saved under a name that
    // promises it.
    ASSERT_TRUE(window->aboutWindow()->isVisible());
    const QImage image = window->aboutWindow()->grab().toImage();
    EXPECT_GT(apptest::colourCount(image), 16);
    EXPECT_TRUE(apptest::saveScreenshot(image, QStringLiteral("about.png")));
}

TEST_F(Screens, HelpWindow) {
    // The window has to open with a null argument too.
    window->launchHelp(nullptr);
    ASSERT_TRUE(window->helpWindow()->isVisible());
    const QImage image = window->helpWindow()->grab().toImage();
    EXPECT_GT(apptest::colourCount(image), 16);
    EXPECT_TRUE(apptest::saveScreenshot(image, QStringLiteral("help.png")));
}

} // namespace

namespace {

using ToolsOffscreen = apptest::Offscreen<apptest::ToolsScreens>;

// TEST_F builds identifiers from its first argument, so the template instance needs the plain
// alias declared above; the alias also becomes the suite's name in the test output. The body holds
// nothing but the call, so a change to the steps belongs in the screens class.
TEST_F(ToolsOffscreen, PopUpOpenOnTheCards) {
    popUpOpenOnTheCards();
}

TEST_F(ToolsOffscreen, EraseConfirmation) {
    eraseConfirmation();
}

TEST_F(ToolsOffscreen, EraseHeldAtAStepThenFormat) {
    eraseHeldAtAStepThenFormat();
}

TEST_F(ToolsOffscreen, EraseFailed) {
    eraseFailed();
}

TEST_F(ToolsOffscreen, NoDiskUtility) {
    noDiskUtility();
}

} // namespace

namespace {

using WizardOffscreen = apptest::Offscreen<apptest::WizardScreens>;

// The wizard scenarios follow the same pattern, from choosing a volume to the end of a scan.
TEST_F(WizardOffscreen, VolumeTableWithTheCard) {
    volumeTableWithTheCard();
}

TEST_F(WizardOffscreen, VolumeTableWithAnHfsVolume) {
    volumeTableWithAnHfsVolume();
}

TEST_F(WizardOffscreen, OutlineWithTheDisk) {
    outlineWithTheDisk();
}

TEST_F(WizardOffscreen, SaveLocationAndItsChooser) {
    saveLocationAndItsChooser();
}

TEST_F(WizardOffscreen, SaveLocationOnTheCardRefused) {
    saveLocationOnTheCardRefused();
}

TEST_F(WizardOffscreen, DeepScanHeldPausedAndCompleted) {
    deepScanHeldPausedAndCompleted();
}

TEST_F(WizardOffscreen, ScanEndedByADisconnect) {
    scanEndedByADisconnect();
}

TEST_F(WizardOffscreen, VolumeGoneBeforeTheScan) {
    volumeGoneBeforeTheScan();
}

} // namespace

namespace {

using ResultsOffscreen = apptest::Offscreen<apptest::ResultsScreens>;

// The results scenarios run on from there: the found files, the save in its different endings, and
// the search.
TEST_F(ResultsOffscreen, ListTreeAndInformation) {
    listTreeAndInformation();
}

TEST_F(ResultsOffscreen, SaveHeldAtAFileAndCompleted) {
    saveHeldAtAFileAndCompleted();
}

TEST_F(ResultsOffscreen, SaveRefusedForSpace) {
    saveRefusedForSpace();
}

TEST_F(ResultsOffscreen, SaveEndedByADisconnect) {
    saveEndedByADisconnect();
}

TEST_F(ResultsOffscreen, SearchPageWithMatches) {
    searchPageWithMatches();
}

} // namespace
