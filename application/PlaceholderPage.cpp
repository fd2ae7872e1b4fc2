// A placeholder page with a Home button.
#include "PlaceholderPage.h"

#include "AppState.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ql {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title, const QString& text,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("mTitleField"));
    QFont font = heading->font();
    font.setPointSize(18);
    font.setBold(true);
    heading->setFont(font);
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
