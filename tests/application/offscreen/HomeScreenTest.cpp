// The home screen: the hover buttons by tag, the home actions, going home, help and the About links.
#include "AboutPanel.h"
#include "HelpWindow.h"
#include "HomePage.h"
#include "MainWindowFixture.h"
#include "QLWhiteBox.h"
#include "Resources.h"
#include "Strings.h"
#include "TrackButton.h"
#include "cursorButton.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTextBrowser>

namespace {

using ql::TrackButton;

// Drives the main window with simulated hovers and clicks and checks the home page, the help
// window and the About panel by their visible state. The fixture supplies the window, a launcher
// that records what would be opened, and a counter of quits. Page changes run through the shared
// AppState, whose status and current view last from one action to the next, so tests go home or
// set the status where they depend on it. The last two tests need no main window and check how a
// coloured box blends and clamps its opacity.
struct HoverRow {
    int tag;
    const char* image;
    const char* key;
};

// The rows stand in tag order, 0 to 4, which is also the order of buttons(), so a tag can serve as
// an index there.
constexpr HoverRow kHoverRows[] = {
    {0, "scan_mouseOver_1.tif", "D_ScanDescription"},  {1, "advanceOver.tif", "D_AdvScanDescription"},
    {2, "tools_mouseOver_1.tif", "D_ToolDescription"}, {3, "help_mouseOver_1.tif", "D_HelpDescription"},
    {4, "exit_mouseOver_1.tif", "D_ExitDescription"},
};

class HomeScreen : public apptest::MainWindowFixture {
protected:
    ql::HomePage* home() const { return window->homePage(); }
    QLabel* description() const { return home()->descriptionField(); }

    // The order must follow the tags: the hover test indexes this list with row.tag and asserts
    // that the button found carries that tag.
    std::vector<TrackButton*> buttons() const {
        return {home()->scanButton(), home()->advanceScanButton(), home()->toolsButton(),
                home()->helpButton(), home()->exitButton()};
    }

    QWidget* currentPage() const { return window->carrierView()->currentWidget(); }
};

TEST_F(HomeScreen, EachTagShowsItsHighlightImageAndDescriptionAndLeavingRestoresTheImageOnly) {
    for (const HoverRow& row : kHoverRows) {
        SCOPED_TRACE(row.image);
        TrackButton* button = buttons()[row.tag];
        ASSERT_EQ(button->tag(), row.tag);
        // Icons are compared by cacheKey, which copies of one QIcon share, so no pixels are read.
        // The check after the hover looks the highlight up again, so it also needs Resources::icon
        // to give the same icon for the same name each time.
        const qint64 normal = button->getCurrentImage().cacheKey();
        ASSERT_FALSE(button->getCurrentImage().isNull()) << "the normal image is in the resources";
        ASSERT_EQ(button->icon().cacheKey(), normal);

        enter(button);
        const QIcon highlight = ql::Resources::icon(QString::fromLatin1(row.image));
        ASSERT_FALSE(highlight.isNull()) << row.image << " is in the resources";
        EXPECT_EQ(button->icon().cacheKey(), highlight.cacheKey());
        // If both images were the same icon, the hover and the leave checks would pass without any
        // change of image.
        EXPECT_NE(highlight.cacheKey(), normal);
        EXPECT_EQ(description()->text(), ql::Strings::get(row.key));
        // The comparison above would also hold if a missing entry came back as its own key, so the
        // text must differ from the key as well.
        EXPECT_NE(description()->text(), QString::fromLatin1(row.key)) << "the strings file has the key";

        leave(button);
        EXPECT_EQ(button->icon().cacheKey(), normal);
        EXPECT_EQ(description()->text(), ql::Strings::get(row.key)) << "leaving keeps the text";
    }
}

TEST_F(HomeScreen, ADisabledButtonChangesNeitherImageNorText) {
    for (TrackButton* button : buttons()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A text that belongs to no button, so that a description written by the hover would show.
        description()->setText(QStringLiteral("before"));
        const qint64 normal = button->icon().cacheKey();
        button->setEnabled(false);
        enter(button);
        EXPECT_EQ(button->icon().cacheKey(), normal);
        EXPECT_EQ(description()->text(), QStringLiteral("before"));
        leave(button);
        EXPECT_EQ(button->icon().cacheKey(), normal);
        button->setEnabled(true);
    }
}

TEST_F(HomeScreen, AnUnknownTagHasNoHighlightAndNoDescription) {
    // Valid tags run from 0 to 4: -1 and 5 lie just outside, 1000 far beyond. The description has
    // to be a null QString, which is stricter than an empty one.
    for (int tag : {-1, 5, 1000}) {
        EXPECT_TRUE(TrackButton::getMouseOverImageForTag(tag).isEmpty());
        EXPECT_TRUE(TrackButton::getDescriptionStringForTag(tag).isNull());
    }
}

TEST_F(HomeScreen, AfterEachHomeActionThePressedButtonShowsItsNormalImage) {
    struct Action {
        TrackButton* button;
        const char* page; // object name of the page shown afterwards
    };
    // Both scan buttons lead to the volume list and the tools button to its own page, while help
    // and exit leave the home page current. Exit appears once, hence the single quit counted after
    // the loop.
    const Action actions[] = {
        {home()->scanButton(), "mVolumeListView"}, {home()->advanceScanButton(), "mVolumeListView"},
        {home()->toolsButton(), "mToolView"},      {home()->helpButton(), "mHomePageView"},
        {home()->exitButton(), "mHomePageView"},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.button->objectName().toStdString());
        // The action before may have left another page current. Going home also makes the status
        // idle, the state in which Exit quits.
        ql::AppState::shared().advanceToHome();
        enter(a.button); // the pointer stays over the button while it is pressed
        // The highlight must be showing before the click; otherwise the normal image found
        // afterwards would prove nothing.
        ASSERT_NE(a.button->icon().cacheKey(), a.button->getCurrentImage().cacheKey());
        a.button->click();
        EXPECT_EQ(a.button->icon().cacheKey(), a.button->getCurrentImage().cacheKey());
        EXPECT_EQ(currentPage()->objectName(), QString::fromLatin1(a.page));
    }
    // Opened by the fourth action and still visible after going home and pressing Exit.
    EXPECT_TRUE(window->helpWindow()->isVisible());
    EXPECT_EQ(terminated, 1) << "Exit quits at the idle status";
}

TEST_F(HomeScreen, AdvanceToHomeMakesTheStatusIdleAndShowsOnlyTheHomePage) {
    home()->toolsButton()->click();
    ASSERT_EQ(currentPage()->objectName(), QStringLiteral("mToolView"));
    // A status other than idle, set by hand, so that the idle status found below must come from
    // the home button.
    ql::AppState::shared().setApplicationStatusTo(ql::StatusDisconnected);

    // The search starts at the current page, so it finds the button that belongs to the tool page.
    QPushButton* homeButton = currentPage()->findChild<QPushButton*>(QStringLiteral("mHomeButton"));
    ASSERT_NE(homeButton, nullptr);
    homeButton->click();

    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    EXPECT_EQ(currentPage(), home());
    EXPECT_EQ(window->carrierView()->count(), 1) << "one page at a time";
}

TEST_F(HomeScreen, RemovingTheCurrentViewOfAnEmptyCarrierDoesNothing) {
    ql::AppState& state = ql::AppState::shared();
    // The first call takes the count from 1 to 0; only the second one meets the empty carrier.
    state.removeCurrentView();
    EXPECT_EQ(window->carrierView()->count(), 0);
    state.removeCurrentView();
    EXPECT_EQ(window->carrierView()->count(), 0);
    // The removed page stays alive and is shown again.
    state.advanceToHome();
    EXPECT_EQ(currentPage(), home());
}

TEST_F(HomeScreen, HelpOpensTheHelpFileOfTheResourcesInTheHelpWindow) {
    window->launchHelp(nullptr);
    ql::HelpWindow* help = window->helpWindow();
    ASSERT_TRUE(help->isVisible());
    const QString expected = QStringLiteral(QUENLO_APP_DIR "/Contents/Resources/HELP_QL/main_help.htm");
    EXPECT_EQ(help->currentPath(), expected);
    auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("mHelpBrowser"));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source(), QUrl::fromLocalFile(expected));
    // The source path would match even if nothing had been loaded, so words of the rendered text
    // are checked too.
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Scanning")));
    for (const char* topic : {"Saving", "Searching", "Erasing"})
        EXPECT_TRUE(browser->toPlainText().contains(QString::fromLatin1(topic))) << topic;

    // A web link in the help goes to the browser; a link inside it stays in the window.
    emit browser->anchorClicked(QUrl(QStringLiteral("https://example.org/more")));
    // Emitting the signal takes the place of a click. Two links are sent but one launcher call is
    // expected, and the unchanged file name shows that the fragment link did not leave the help
    // file.
    emit browser->anchorClicked(QUrl(QStringLiteral("#saving")));
    ASSERT_EQ(launcher.calls().size(), 1u);
    EXPECT_EQ(launcher.calls()[0].argument, QStringLiteral("https://example.org/more"));
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("main_help.htm"));
}

TEST_F(HomeScreen, TheLinksOpenTheWebPageAndAMailToTheSalesAddress) {
    // Both addresses are read from the settings, so they are written before the panel is opened.
    QSettings().setValue(QStringLiteral("webSite"), QStringLiteral("https://example.org/quenlo"));
    QSettings().setValue(QStringLiteral("salesMail"), QStringLiteral("sales@example.org"));
    window->lauchAboutPanel();
    auto* web = window->aboutWindow()->findChild<ql::cursorButton*>(QStringLiteral("mWebSiteButton"));
    auto* mail = window->aboutWindow()->findChild<ql::cursorButton*>(QStringLiteral("mSalesMailButton"));
    ASSERT_TRUE(web && mail);
    EXPECT_TRUE(web->isVisible());
    EXPECT_TRUE(mail->isVisible());
    EXPECT_EQ(web->cursor().shape(), Qt::PointingHandCursor);

    web->click();
    mail->click();
    ASSERT_EQ(launcher.calls().size(), 2u);
    EXPECT_EQ(launcher.calls()[0].kind, QStringLiteral("url"));
    EXPECT_EQ(launcher.calls()[0].argument, QStringLiteral("https://example.org/quenlo"));
    // The setting holds the bare address; the mailto scheme is added on the way to the launcher.
    EXPECT_EQ(launcher.calls()[1].argument, QStringLiteral("mailto:sales@example.org"));
}

TEST_F(HomeScreen, AnEmptyAddressHidesItsLinkAndOpensNothing) {
    QSettings().setValue(QStringLiteral("webSite"), QString());
    // Two blanks: an address made only of white space has to count as empty.
    QSettings().setValue(QStringLiteral("salesMail"), QStringLiteral("  "));
    window->lauchAboutPanel();
    EXPECT_TRUE(window->aboutWindow()->isVisible());
    EXPECT_FALSE(window->aboutWindow()->findChild<QWidget*>(QStringLiteral("mWebSiteButton"))->isVisible());
    EXPECT_FALSE(window->aboutWindow()->findChild<QWidget*>(QStringLiteral("mSalesMailButton"))->isVisible());
    // Called directly, past the hidden buttons, so that opening nothing does not depend on the
    // buttons being out of reach.
    window->launchWebSite(0);
    window->launchWebSite(1);
    EXPECT_TRUE(launcher.calls().empty());
    window->aboutPanelOrderOut();
    EXPECT_FALSE(window->aboutWindow()->isVisible());
}

TEST_F(HomeScreen, OnlyWebAndMailLinksReachTheLauncher) {
    struct Row {
        const char* url;
        const char* opened; // nullptr: refused
    };
    // The accepted schemes are https, http and mailto, and a blank in an accepted link arrives as
    // %20. The other rows have another scheme or none. A text such as -h could be taken for an
    // option by a program that receives it as an argument.
    const Row rows[] = {
        {"https://example.org/a", "https://example.org/a"},
        {"http://example.org/a b", "http://example.org/a%20b"},
        {"mailto:sales@example.org", "mailto:sales@example.org"},
        {"file:///etc/shadow", nullptr},
        {"javascript:alert(1)", nullptr},
        {"-h", nullptr},
        {"", nullptr},
        {"/usr/bin/xterm", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        // The calls add up over the rows, so each row is measured against the count before it: one
        // more when opened, the same when refused.
        const size_t before = launcher.calls().size();
        const bool opened = ql::Launcher::openUrl(QString::fromLatin1(r.url));
        EXPECT_EQ(opened, r.opened != nullptr);
        ASSERT_EQ(launcher.calls().size(), before + (r.opened ? 1 : 0));
        if (r.opened) {
            EXPECT_EQ(launcher.calls().back().argument, QString::fromLatin1(r.opened));
        }
    }
}

// The box fills its area with the colour at its opacity, over what lies behind it.
TEST(QLWhiteBoxTest, HalfOpaqueRedBlendsHalfWithTheBackground) {
    QWidget parent;
    parent.resize(60, 60);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    parent.setPalette(palette);
    // The parent owns the box and deletes it when it goes out of scope.
    auto* box = new ql::QLWhiteBox(&parent);
    // The box covers 10 to 49 in both directions, so the pixel at 30,30 lies inside it and the one
    // at 3,3 outside.
    box->setGeometry(10, 10, 40, 40);
    box->setBackgroundColor(QColor(255, 0, 0));
    box->setOpacity(0.5f);
    parent.show();

    const QImage image = parent.grab().toImage();
    const QColor inside = image.pixelColor(30, 30);
    // Half of 255 is 127.5 for the red of the box and for the blue behind it; the tolerance of 1
    // allows rounding either way.
    EXPECT_NEAR(inside.red(), 128, 1);
    EXPECT_EQ(inside.green(), 0);
    EXPECT_NEAR(inside.blue(), 127, 1);
    EXPECT_EQ(image.pixelColor(3, 3), QColor(0, 0, 255)) << "outside the box the background stays";
}

TEST(QLWhiteBoxTest, IsWhiteAndOpaqueUnlessSetAndClampsTheOpacity) {
    ql::QLWhiteBox box;
    EXPECT_EQ(box.backgroundColor(), QColor(Qt::white));
    EXPECT_FLOAT_EQ(box.opacity(), 1.0f);
    // Values outside 0 to 1 are pulled to the nearer end: 3 becomes 1 and -1 becomes 0.
    box.setOpacity(3.0f);
    EXPECT_FLOAT_EQ(box.opacity(), 1.0f);
    box.setOpacity(-1.0f);
    EXPECT_FLOAT_EQ(box.opacity(), 0.0f);
}

} // namespace
