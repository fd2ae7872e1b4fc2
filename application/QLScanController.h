// The scan wizard: four pages shown one at a time in the carrier (0 volumes, 1 save location, 2 scan and
// results, 3 search). Scan opens it on the volume table, Advanced Scan on the outline of volumes and
// disks; both lead through the same pages. The page that is left is asked first; Home tells no page.
#pragma once

#include "WizardPage.h"

#include <QObject>

class QAbstractButton;

namespace ql {

class QLScanController : public QObject {
    Q_OBJECT
public:
    static constexpr int kLastPage = 3;

    QLScanController(VolumesWizardPage* volumes, WizardPage* location, WizardPage* results,
                     WizardPage* search, QObject* parent = nullptr);

    // Opens the wizard on page 0: the volume table (Scan) or the outline (Advanced Scan).
    void handlingOverToScan();
    void handlingOverToAdvScan();

    // The pages' Next, Back and Home actions. There is no Next past page 3 and no Back before page 0.
    void goNext();
    void goBack();
    void goHome();
    // Connects a page's buttons to the actions above; a null button is skipped.
    void connectButtons(QAbstractButton* next, QAbstractButton* back, QAbstractButton* home);

    void setToInitial() { mCurrentState = 0; }
    // Shows the current page and tells it it was entered.
    void handleViews(bool forward);
    // The page of a number, or null.
    WizardPage* retrieveObjectFromValue(int page) const;
    bool currentStateSwitchOut(bool forward);
    int currentState() const { return mCurrentState; }

private:
    int mCurrentState = 0;
    VolumesWizardPage* mVolumeHandlerObj;
    WizardPage* mLocationSaveObj;
    WizardPage* mScanningObj;
    WizardPage* mSearchHandlerObj;
};

} // namespace ql
