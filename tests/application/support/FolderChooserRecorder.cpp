// The folder chooser recorder.
#include "FolderChooserRecorder.h"

namespace apptest {

// Takes the place of the folder dialog while it lives; choose() returns at once and the caller
// hears back only through answer().
FolderChooserRecorder::FolderChooserRecorder() {
    ql::FolderChooser::setBackend(this);
}

FolderChooserRecorder::~FolderChooserRecorder() {
    ql::FolderChooser::setBackend(nullptr);
}

void FolderChooserRecorder::choose(QWidget* window, const QString& title, const QString& acceptLabel,
                                   const QString& startFolder, ql::FolderChosen done) {
    opened_.push_back({window, title, acceptLabel, startFolder, std::move(done)});
}

void FolderChooserRecorder::answer(size_t index, std::optional<QString> folder) {
    // An empty optional is passed on as a cancel; an unknown index or empty callback is ignored.
    if (index < opened_.size() && opened_[index].done) opened_[index].done(std::move(folder));
}

} // namespace apptest
