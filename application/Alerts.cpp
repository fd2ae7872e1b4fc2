// Alert sheets.
#include "Alerts.h"

#include "Strings.h"
#include "Ui.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <vector>

namespace ql {

namespace {

// Default backend, built on QMessageBox. It holds no state: each call creates its own box, so one
// shared instance is enough.
class MessageBoxes : public AlertBackend {
public:
    void show(QWidget* window, const Alert& alert, AlertDone done) override {
        // Climbs from whichever widget was passed to its top-level window, which is what a
        // window-modal box must block. Without a window the box has no parent.
        QWidget* parent = window ? window->window() : nullptr;
        auto* box =
            new QMessageBox(alert.icon, QStringLiteral("Quenlo"), alert.title, QMessageBox::NoButton, parent);
        box->setObjectName(QStringLiteral("alertSheet"));
        box->setInformativeText(alert.message);
        // Qt sizes the box to its buttons; a sheet's two texts read better on wider lines.
        for (const char* label : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
            if (auto* text = box->findChild<QLabel*>(QString::fromLatin1(label))) text->setMinimumWidth(320);
        if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        // Kept in label order, because the position in this vector is the number handed to done.
        std::vector<QAbstractButton*> buttons;
        const QStringList labels =
            alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
        // The first label gets the accept role and the others the reject role. With {"Delete",
        // "Cancel"}, Enter picks Delete (0) and Escape picks Cancel (1); a single button serves as
        // both.
        for (const QString& label : labels)
            buttons.push_back(
                box->addButton(label, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box->setEscapeButton(buttons.back());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // The vector is captured by copy because show has returned by the time the box finishes.
        // Buttons are compared by pointer, as the result code of a box with custom buttons is not
        // their index.
        QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done] {
            int chosen = static_cast<int>(buttons.size()) - 1; // closed otherwise: the escape button
            for (size_t i = 0; i < buttons.size(); ++i)
                if (box->clickedButton() == buttons[i]) chosen = static_cast<int>(i);
            if (done) done(chosen);
        });
        // Returns at once instead of waiting for an answer, so code that depends on the choice
        // belongs in done.
        box->open();
    }
};

MessageBoxes g_messageBoxes;
AlertBackend* g_backend = &g_messageBoxes; // GUI thread only

} // namespace

void Alerts::show(QWidget* window, const Alert& alert, AlertDone done) {
    ui::assertGuiThread();
    g_backend->show(window, alert, std::move(done));
}

// Sets no button labels, so the default backend offers a single "OK" and done receives 0.
void Alerts::showKeys(QWidget* window, const char* titleKey, const char* messageKey, AlertDone done) {
    Alert alert;
    alert.title = Strings::get(titleKey);
    alert.message = Strings::get(messageKey);
    show(window, alert, std::move(done));
}

void Alerts::setBackend(AlertBackend* backend) {
    ui::assertGuiThread();
    // Null restores the default, which keeps g_backend non-null for show. The pointer is not
    // owned: a backend must outlive its time as the current one.
    g_backend = backend ? backend : &g_messageBoxes;
}

} // namespace ql
