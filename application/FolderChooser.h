// The folder chooser of the save-location page: a window-modal folder dialog ("Choose Folder", accept
// button "Select"), folders only, opened without a nested event loop. It only chooses: nothing is created
// when it ends. Tests install a backend that records instead of showing.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ql {

// The folder chosen, or nothing when the dialog was cancelled.
using FolderChosen = std::function<void(std::optional<QString> folder)>;

class FolderChooserBackend {
public:
    virtual ~FolderChooserBackend() = default;
    virtual void choose(QWidget* window, const QString& title, const QString& acceptLabel,
                        const QString& startFolder, FolderChosen done) = 0;
};

class FolderChooser {
public:
    static constexpr char kTitle[] = "Choose Folder";
    static constexpr char kAcceptLabel[] = "Select";

    // Opens the chooser over window's top-level window, starting in startFolder; returns at once. GUI
    // thread only.
    static void choose(QWidget* window, const QString& startFolder, FolderChosen done);

    // nullptr restores the dialog.
    static void setBackend(FolderChooserBackend* backend);
};

} // namespace ql
