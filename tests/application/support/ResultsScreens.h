// The grabs of the results page and the search page on the scripted core, in the states a real run
// passes too fast to see: the list and the tree with their ticks, the information and picture tabs, save
// mode held at a file, the end of a save, too little space, a device gone while saving, and the search
// page with its matches. Shared by the offscreen suite and the X suite like the wizard's grabs.
#pragma once

#include "WizardScreens.h"

namespace apptest {

class ResultsScreens : public WizardScreens {
protected:
    void TearDown() override;

    void listTreeAndInformation();
    void saveHeldAtAFileAndCompleted();
    void saveRefusedForSpace();
    void saveEndedByADisconnect();
    void searchPageWithMatches();

    // A normal scan of the card that found a few photos and a text, ended and its sheet closed.
    void scanTheCard();
};

} // namespace apptest
