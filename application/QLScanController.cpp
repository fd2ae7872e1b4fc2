// The scan wizard.
#include "QLScanController.h"

#include "AppState.h"
#include "Ui.h"

#include <QAbstractButton>

namespace ql {

// Steps one page number through the wizard and shows the page it stands for. An opening call sets
// the number to 0 and handleViews then puts that page in the carrier and enters it; Next and Back
// first leave the current page, then change the number, then show the new one. The pages are held
// as plain pointers that are not deleted here, and a null page is neither shown nor left forward.
QLScanController::QLScanController(VolumesWizardPage* volumes, WizardPage* location, WizardPage* results,
                                   WizardPage* search, QObject* parent)
    : QObject(parent), mVolumeHandlerObj(volumes), mLocationSaveObj(location), mScanningObj(results),
      mSearchHandlerObj(search) {}

void QLScanController::handlingOverToScan() {
    setToInitial();
    if (mVolumeHandlerObj) mVolumeHandlerObj->changeViewOnTag(0);
    handleViews(true);
}

void QLScanController::handlingOverToAdvScan() {
    if (mVolumeHandlerObj) mVolumeHandlerObj->changeViewOnTag(1);
    setToInitial();
    handleViews(true);
}

WizardPage* QLScanController::retrieveObjectFromValue(int page) const {
    switch (page) {
    case 0:
        return mVolumeHandlerObj;
    case 1:
        return mLocationSaveObj;
    case 2:
        return mScanningObj;
    case 3:
        return mSearchHandlerObj;
    default:
        return nullptr;
    }
}

void QLScanController::handleViews(bool forward) {
    ui::assertGuiThread();
    WizardPage* page = retrieveObjectFromValue(mCurrentState);
    if (!page) return;
    // The view is put in the carrier before the page is entered, so switchIn works on a page that
    // is already on show.
    AppState::shared().showView(page->selfView());
    page->switchIn(forward);
}

bool QLScanController::currentStateSwitchOut(bool forward) {
    WizardPage* page = retrieveObjectFromValue(mCurrentState);
    // A missing page counts as a refusal, which stops goNext.
    return page && page->switchOut(forward);
}

void QLScanController::goNext() {
    if (mCurrentState >= kLastPage) return;
    // The page may refuse, for instance when the save folder is not accepted; the number then
    // stays and nothing is redrawn.
    if (!currentStateSwitchOut(true)) return;
    ++mCurrentState;
    handleViews(true);
}

void QLScanController::goBack() {
    if (mCurrentState <= 0) return;
    // The answer is ignored, so a page cannot hold the user back on this way.
    currentStateSwitchOut(false);
    --mCurrentState;
    handleViews(false);
}

void QLScanController::goHome() {
    setToInitial();
    AppState::shared().advanceToHome();
}

void QLScanController::connectButtons(QAbstractButton* next, QAbstractButton* back, QAbstractButton* home) {
    // Each call adds connections, so a button should be passed once; connected twice, one click on
    // Next would try to advance two pages.
    if (next) connect(next, &QAbstractButton::clicked, this, &QLScanController::goNext);
    if (back) connect(back, &QAbstractButton::clicked, this, &QLScanController::goBack);
    if (home) connect(home, &QAbstractButton::clicked, this, &QLScanController::goHome);
}

} // namespace ql
