// Page 1 of the scan wizard: the folder the recovered files go to. Going on checks it (SaveLocationRules)
// before anything is created, then creates it (one level) when missing, makes it the data handler's save
// folder and remembers it under "saveLocation". Going back checks and stores nothing.
#pragma once

#include "SaveLocationRules.h"
#include "WizardPage.h"

#include <QWidget>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace ql {

class QLLocationSaver : public QWidget, public WizardPage {
    Q_OBJECT
public:
    static constexpr char kSettingsKey[] = "saveLocation";
    static constexpr char kDefaultFolder[] = "~/RecoveredFiles/";

    explicit QLLocationSaver(QWidget* parent = nullptr);

    void switchIn(bool forward) override;
    bool switchOut(bool forward) override;
    QWidget* selfView() override { return this; }

    // Browse: the folder chooser, starting in the invoking user's home.
    void recoverAtLocation();
    // The chooser's end: an existing folder becomes the field's text; nothing is created.
    void savePanelDidEnd(const std::optional<QString>& folder);

    // What is scanned, from the data handler's selection and rows.
    static ScanTarget scanTarget();

    // The folder a relative text is joined to ("/" unless a test sets another).
    void setRootFolder(const std::string& folder) { mRootFolder = folder; }

    QLineEdit* locationField() const { return mChooseLocationField; }
    QPushButton* browseButton() const { return mBrowseButton; }
    QPushButton* nextButton() const { return mNextButton; }
    QPushButton* backButton() const { return mBackButton; }
    QPushButton* homeButton() const { return mHomeButton; }

private:
    bool refuse(SaveLocationVerdict verdict);
    // Creates folder when missing (one level); true when it is a folder afterwards.
    static bool makeFolder(const std::string& folder);

    QLineEdit* mChooseLocationField = nullptr;
    QPushButton* mBrowseButton = nullptr;
    QPushButton* mNextButton = nullptr;
    QPushButton* mBackButton = nullptr;
    QPushButton* mHomeButton = nullptr;
    std::string mRootFolder = "/";
};

} // namespace ql
