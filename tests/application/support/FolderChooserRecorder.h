// Records the folder chooser's openings instead of showing the dialog; a test answers them.
#pragma once

#include "FolderChooser.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace apptest {

class FolderChooserRecorder : public ql::FolderChooserBackend {
public:
    struct Opened {
        QPointer<QWidget> window;
        QString title;
        QString acceptLabel;
        QString startFolder;
        ql::FolderChosen done;
    };

    FolderChooserRecorder();  // installs itself
    ~FolderChooserRecorder(); // restores the dialog

    void choose(QWidget* window, const QString& title, const QString& acceptLabel, const QString& startFolder,
                ql::FolderChosen done) override;

    const std::vector<Opened>& opened() const { return opened_; }
    // Ends opening `index` with a folder, or cancelled with nothing.
    void answer(size_t index, std::optional<QString> folder);

private:
    std::vector<Opened> opened_;
};

} // namespace apptest
