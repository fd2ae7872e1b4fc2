// The results page's information tabs, items "1" to "4": a note, the picture preview (the picture
// scaled into a label, its name under it), the text preview (read-only, at most the first 1 MiB of the
// copy) and the seven information fields of the selected file.
#pragma once

#include "FileInformation.h"
#include "FoundFileRow.h"

#include <QTabWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace ql {

class InformationTabs : public QTabWidget {
    Q_OBJECT
public:
    // The preview copy of the current row: its path, or nothing when it could not be made.
    using CopyMaker = std::function<std::optional<std::string>()>;

    explicit InformationTabs(QWidget* parent = nullptr);

    // The identifier of the selected item, "1" to "4".
    QString currentId() const;
    // The page is entered: "NA" everywhere, the NotAvailable image named "NotAvailable.".
    void reset();
    // Fills the selected item for row (null: no file row, such as a folder node). makeCopy is called at
    // most once, under a wait cursor, and not for a file too large to copy.
    void showItem(const FoundFileRow* row, int scanType, const QString& location, const CopyMaker& makeCopy);

    QLabel* imagePreview() const { return mImagePreview; }
    QLabel* imageNameField() const { return mImageNameField; }
    QPlainTextEdit* asciiTextField() const { return mAsciiTextField; }
    FileInformationFields fields() const;

    // The picture at path scaled to fit bounds, null when it cannot be read (an allocation limit keeps a
    // hostile header from claiming gigabytes).
    static QImage loadPicture(const QString& path, const QSize& bounds);
    // At most the first 1 MiB of the file at path as text.
    static QString loadText(const QString& path);

private:
    QWidget* buildPicture();
    QWidget* buildText();
    QWidget* buildInformation();
    void showNotAvailable();
    void setFields(const FileInformationFields& f);
    std::optional<std::string> copyUnderWaitCursor(const CopyMaker& makeCopy);

    QLabel* mImagePreview = nullptr;
    QLabel* mImageNameField = nullptr;
    QPlainTextEdit* mAsciiTextField = nullptr;
    QLabel* mFileNameField = nullptr;
    QLabel* mFileSizeField = nullptr;
    QLabel* mDescriptionField = nullptr;
    QLabel* mLocationField = nullptr;
    QLabel* mCreatedTimeField = nullptr;
    QLabel* mModifiedTimeField = nullptr;
    QLabel* mRecoverableField = nullptr;
};

} // namespace ql
