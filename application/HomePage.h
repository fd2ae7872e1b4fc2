// The home page: the application's name, the five hover buttons and the description field under them.
#pragma once

#include <QWidget>

// Declares a page widget that builds its five buttons and description label once and exposes them,
// so that its owner can connect the clicks.
class QLabel;

namespace ql {

class QLWhiteBox;
class TrackButton;

class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);

    // The accessors return children of the page: they are set once the constructor ends, and
    // callers must not delete them.
    TrackButton* scanButton() const { return mScanButton; }
    TrackButton* advanceScanButton() const { return mAdvanceScanButton; }
    TrackButton* toolsButton() const { return mToolsButton; }
    TrackButton* helpButton() const { return mHelpButton; }
    TrackButton* exitButton() const { return mExitButton; }
    QLabel* descriptionField() const { return mDescriptionField; }

private:
    // Creates one button, names it and appends it to the button row.
    TrackButton* addButton(int tag, const QString& title, const QString& image, const char* objectName);

    QLabel* mDescriptionField = nullptr;
    QLWhiteBox* mDescriptionBox = nullptr;
    QWidget* mButtonRow = nullptr;
    TrackButton* mScanButton = nullptr;
    TrackButton* mAdvanceScanButton = nullptr;
    TrackButton* mToolsButton = nullptr;
    TrackButton* mHelpButton = nullptr;
    TrackButton* mExitButton = nullptr;
};

} // namespace ql
