// A wizard page that stands where a page of a later build will be: its title, a line of text, Back and
// Home.
#pragma once

#include "WizardPage.h"

#include <QWidget>

class QPushButton;

namespace ql {

class PlaceholderPage : public QWidget, public WizardPage {
    Q_OBJECT
public:
    PlaceholderPage(const QString& objectName, const QString& title, const QString& text,
                    QWidget* parent = nullptr);

    void switchIn(bool) override {}
    bool switchOut(bool) override { return true; }
    QWidget* selfView() override { return this; }

    QPushButton* backButton() const { return mBackButton; }
    QPushButton* homeButton() const { return mHomeButton; }

private:
    QPushButton* mBackButton = nullptr;
    QPushButton* mHomeButton = nullptr;
};

} // namespace ql
