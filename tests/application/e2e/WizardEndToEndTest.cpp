// The scan wizard on the real core, offscreen: the window composed with its sheets.
#include "CardWizard.h"
#include "Screenshots.h"

namespace {

class CardWizardOffscreen : public apptest::CardWizard {
protected:
    QImage shot() override { return apptest::composedGrab(window.get()); }
    QString suffix() const override { return {}; }
};

TEST_F(CardWizardOffscreen, ANormalScanOfTheCardListsEveryDeletedFileUnderItsFullPath) {
    normalScanOfTheCard();
}

TEST_F(CardWizardOffscreen, AnAttachedImageIsListedAsAVolumeOfItsOwn) {
    attachedImageListed();
}

TEST_F(CardWizardOffscreen, TheOutlineListsTheCardReaderUnderPhysicalDrivesWithItsModelAndNode) {
    cardReaderInTheOutline();
}

} // namespace
