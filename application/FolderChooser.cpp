// The folder chooser.
#include "FolderChooser.h"

#include "Ui.h"

#include <QFileDialog>
#include <QWidget>

namespace ql {

namespace {

// Shows a window-modal folder dialog and hands its outcome to a callback once it is closed.
// FolderChooser::choose() passes the fixed title and button text to the installed backend, which
// is this dialog class unless setBackend() put another in its place. The two globals have no lock,
// so both entry points assert the GUI thread.
class FolderDialogs : public FolderChooserBackend {
public:
    void choose(QWidget* window, const QString& title, const QString& acceptLabel, const QString& startFolder,
                FolderChosen done) override {
        auto* dialog = new QFileDialog(window ? window->window() : nullptr, title, startFolder);
        dialog->setObjectName(QStringLiteral("folderChooser"));
        // The desktop's own dialog would run as root in a process of root: Qt's dialog instead.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, acceptLabel);
        dialog->setWindowModality(Qt::WindowModal);
        // Nothing else frees the dialog, which has to outlive this call.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // finished comes for accept and cancel alike. The result is tested as well because
        // selectedFiles() can name a folder even after a cancel.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            if (!done) return;
            if (result == QDialog::Accepted && !chosen.isEmpty())
                done(chosen.front());
            else
                done(std::nullopt);
        });
        dialog->open();
    }
};

FolderDialogs g_dialogs;
FolderChooserBackend* g_backend = &g_dialogs; // GUI thread only

} // namespace

void FolderChooser::choose(QWidget* window, const QString& startFolder, FolderChosen done) {
    ui::assertGuiThread();
    g_backend->choose(window, QString::fromLatin1(kTitle), QString::fromLatin1(kAcceptLabel), startFolder,
                      std::move(done));
}

void FolderChooser::setBackend(FolderChooserBackend* backend) {
    ui::assertGuiThread();
    // The backend is not owned, so it must stay alive until it is replaced.
    g_backend = backend ? backend : &g_dialogs;
}

} // namespace ql
