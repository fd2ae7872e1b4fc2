// The alert recorder.
#include "AlertRecorder.h"

namespace apptest {

// Keeps each alert with its callback, so the application gets its reply only when a test calls
// answer().
AlertRecorder::AlertRecorder() {
    ql::Alerts::setBackend(this);
}

AlertRecorder::~AlertRecorder() {
    ql::Alerts::setBackend(nullptr);
}

void AlertRecorder::show(QWidget* window, const ql::Alert& alert, ql::AlertDone done) {
    shown_.push_back({window, alert, std::move(done)});
}

void AlertRecorder::answer(size_t index, int button) {
    // An index past the end or an empty callback does nothing.
    if (index < shown_.size() && shown_[index].done) shown_[index].done(button);
}

} // namespace apptest
