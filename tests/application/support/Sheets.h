// The alert sheets over a window, as a person sees them: real message boxes, waited for.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace apptest {

// The visible alert sheet of window, waiting up to timeoutMs for it (and for it to be exposed); null, and
// a failure, when none came.
QMessageBox* visibleSheet(QWidget* window, int timeoutMs = 30000);

// Clicks the sheet's button with that text, and waits until the sheet has closed.
void clickSheetButton(QMessageBox* sheet, const QString& text);

} // namespace apptest
