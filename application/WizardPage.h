// What every page of the scan wizard offers the wizard.
#pragma once

class QWidget;

namespace ql {

class WizardPage {
public:
    virtual ~WizardPage() = default;
    // The page has just been shown; forward is false when it was reached by going back.
    virtual void switchIn(bool forward) = 0;
    // The page is about to be left. Going on, false keeps the wizard on the page (the page has said why);
    // going back, the answer is not used.
    virtual bool switchOut(bool forward) = 0;
    // The page's view, shown in the carrier.
    virtual QWidget* selfView() = 0;
};

// The first page also shows one of two views: 0 the volume table, 1 the outline of volumes and disks.
class VolumesWizardPage : public WizardPage {
public:
    virtual void changeViewOnTag(int tag) = 0;
};

} // namespace ql
