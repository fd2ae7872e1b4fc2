// A placeholder page of the wizard.
#include "PlaceholderPage.h"

#include "PageFrame.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ql {

// Assembles a simple page from the shared page pieces: header on top, Home at the bottom left and
// Back at the bottom right, with stretches taking up the space between them.
PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title, const QString& text,
                                 QWidget* parent)
    : QWidget(parent) {
    // Must come before page::style, which builds the gradient's selector from this name.
    setObjectName(objectName);
    const page::Header header = page::header(this, title, text);
    mHomeButton = page::button(QStringLiteral("Home"), "mHomeButton", this);
    mBackButton = page::button(QStringLiteral("Back"), "mBackButton", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mHomeButton);
    buttons->addStretch();
    buttons->addWidget(mBackButton);

    QVBoxLayout* layout = page::layout(this);
    layout->addLayout(header.layout);
    layout->addStretch();
    layout->addLayout(buttons);
    page::style(this);
}

} // namespace ql
