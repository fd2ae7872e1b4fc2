// The scan wizard on the real core, offscreen: the window composed with its sheets.
#include "CardWizard.h"
#include "ScreenVariants.h"

namespace {

using CardWizardOffscreen = apptest::Offscreen<apptest::CardWizard>;

TEST_F(CardWizardOffscreen, ANormalScanOfTheCardListsEveryDeletedFileUnderItsFullPath) {
    normalScanOfTheCard();
}

TEST_F(CardWizardOffscreen, ANormalScanOfTheCardSavesEveryDeletedFileByteForByte) {
    normalScanOfTheCardSaved();
}

TEST_F(CardWizardOffscreen, AnAttachedImageIsListedAsAVolumeOfItsOwn) {
    attachedImageListed();
}

TEST_F(CardWizardOffscreen, TheOutlineListsTheCardReaderUnderPhysicalDrivesWithItsModelAndNode) {
    cardReaderInTheOutline();
}

} // namespace
