// Alert sheets in tests.
#include "Sheets.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace apptest {

// Alert sheets are looked up by object name under the window and polled until visible and exposed,
// so a later grab or click meets a drawn box; on a timeout the failure is recorded without ending
// the test, and callers must check for null.
QMessageBox* visibleSheet(QWidget* window, int timeoutMs) {
    QMessageBox* box = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            box = window->findChild<QMessageBox*>(QStringLiteral("alertSheet"));
            return box && box->isVisible();
        },
        timeoutMs);
    if (!shown || !QTest::qWaitForWindowExposed(box)) {
        ADD_FAILURE() << "no alert sheet appeared";
        return nullptr;
    }
    return box;
}

void clickSheetButton(QMessageBox* sheet, const QString& text) {
    ASSERT_NE(sheet, nullptr);
    for (QAbstractButton* button : sheet->buttons()) {
        if (button->text() != text) continue;
        // The box may be deleted as it closes; the QPointer then turns null, which ends the wait
        // without touching a dead object.
        QPointer<QMessageBox> open(sheet);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), 10000);
        QTest::qWait(100);
        return;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace apptest
