// Records the alerts the application shows instead of opening message boxes; a test answers them.
#pragma once

#include "Alerts.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace apptest {

class AlertRecorder : public ql::AlertBackend {
public:
    struct Shown {
        QPointer<QWidget> window;
        ql::Alert alert;
        ql::AlertDone done;
    };

    AlertRecorder();  // installs itself
    ~AlertRecorder(); // restores the message boxes

    void show(QWidget* window, const ql::Alert& alert, ql::AlertDone done) override;

    const std::vector<Shown>& shown() const { return shown_; }
    // Closes alert `index` with the button of that index.
    void answer(size_t index, int button);
    void clear() { shown_.clear(); }

private:
    std::vector<Shown> shown_;
};

} // namespace apptest
