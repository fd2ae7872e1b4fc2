// The scan wizard on the real core on a real X display, grabbed from the screen.
#include "CardWizard.h"
#include "GuiTest.h"
#include "Screenshots.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

class CardWizardOnScreen : public apptest::CardWizard {
protected:
    void SetUp() override {
        APPTEST_REQUIRE_DISPLAY();
        CardWizard::SetUp();
    }
    QImage shot() override {
        QTest::qWait(300);
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }
    QString suffix() const override { return QStringLiteral("-xvfb"); }
};

TEST_F(CardWizardOnScreen, ANormalScanOfTheCardListsEveryDeletedFileUnderItsFullPath) {
    normalScanOfTheCard();
}

TEST_F(CardWizardOnScreen, AnAttachedImageIsListedAsAVolumeOfItsOwn) {
    attachedImageListed();
}

TEST_F(CardWizardOnScreen, TheOutlineListsTheCardReaderUnderPhysicalDrivesWithItsModelAndNode) {
    cardReaderInTheOutline();
}

} // namespace
