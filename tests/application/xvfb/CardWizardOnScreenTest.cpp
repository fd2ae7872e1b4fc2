// The scan wizard on the real core on a real X display, grabbed from the screen.
#include "CardWizard.h"
#include "ScreenVariants.h"

namespace {

using CardWizardOnScreen = apptest::OnScreen<apptest::CardWizard>;

TEST_F(CardWizardOnScreen, ANormalScanOfTheCardListsEveryDeletedFileUnderItsFullPath) {
    normalScanOfTheCard();
}

TEST_F(CardWizardOnScreen, ANormalScanOfTheCardSavesEveryDeletedFileByteForByte) {
    normalScanOfTheCardSaved();
}

TEST_F(CardWizardOnScreen, AnAttachedImageIsListedAsAVolumeOfItsOwn) {
    attachedImageListed();
}

TEST_F(CardWizardOnScreen, TheOutlineListsTheCardReaderUnderPhysicalDrivesWithItsModelAndNode) {
    cardReaderInTheOutline();
}

} // namespace
