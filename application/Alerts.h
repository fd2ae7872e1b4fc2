// Alert sheets: a window-modal message box over a page's window, opened without a nested event loop.
// An alert's title is the box's text and its message the informative text; the completion function
// receives the index of the button chosen. Tests install a backend that records instead of showing.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ql {

struct Alert {
    QString title;
    QString message;
    QStringList buttons{QStringLiteral("OK")}; // the first is the default button
    QMessageBox::Icon icon = QMessageBox::Critical;
};

// Index into Alert::buttons of the button that closed the alert.
using AlertDone = std::function<void(int button)>;

class AlertBackend {
public:
    virtual ~AlertBackend() = default;
    virtual void show(QWidget* window, const Alert& alert, AlertDone done) = 0;
};

class Alerts {
public:
    // Shows the alert over window's top-level window; returns at once. GUI thread only.
    static void show(QWidget* window, const Alert& alert, AlertDone done = {});
    // A critical alert with "OK" whose title and message are the texts of the two keys.
    static void showKeys(QWidget* window, const char* titleKey, const char* messageKey, AlertDone done = {});

    // nullptr restores the message boxes.
    static void setBackend(AlertBackend* backend);
};

} // namespace ql
