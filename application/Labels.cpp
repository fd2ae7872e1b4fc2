// Recurring labels.
#include "Labels.h"

#include "Resources.h"

namespace ql::labels {

// Builds labels owned by the Qt parent passed in: a picture fitted into a square with its
// proportions kept, and text whose font is copied, changed and set back.
QLabel* logo(int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Resources::pixmap(QStringLiteral("Quenlo.png"))
                         .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

QLabel* heading(const QString& text, int pointSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace ql::labels
