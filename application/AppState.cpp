// The shared application state.
#include "AppState.h"

#include "Ui.h"

namespace ql {

AppState& AppState::shared() {
    static AppState* state = new AppState; // lives until the process ends, like the pages that use it
    return *state;
}

void AppState::advanceToHome() {
    ui::assertGuiThread();
    setApplicationStatusTo(StatusIdle);
    showView(mHomePageView);
}

void AppState::removeCurrentView() {
    ui::assertGuiThread();
    if (!mCarrierView || mCarrierView->count() == 0) return;
    // The widget keeps the carrier as its parent: it stays alive until the carrier goes.
    mCarrierView->removeWidget(mCarrierView->widget(0));
}

void AppState::showView(QWidget* view) {
    ui::assertGuiThread();
    removeCurrentView();
    if (!mCarrierView || !view) return;
    mCarrierView->addWidget(view);
    mCarrierView->setCurrentWidget(view);
}

} // namespace ql
