// A placeholder page with a Home button.
#include "PlaceholderPage.h"

#include "AppState.h"
#include "Labels.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ql {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title, const QString& text,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    QLabel* heading = labels::heading(title, 18, this);
    heading->setObjectName(QStringLiteral("mTitleField"));
    auto* body = new QLabel(text, this);
    body->setWordWrap(true);
    auto* home = new QPushButton(QStringLiteral("Home"), this);
    home->setObjectName(QStringLiteral("mHomeButton"));
    connect(home, &QPushButton::clicked, this, [] { AppState::shared().advanceToHome(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 28);
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addStretch();
    layout->addWidget(home, 0, Qt::AlignRight);
}

void PlaceholderPage::handOver() {
    AppState::shared().showView(this);
}

} // namespace ql
