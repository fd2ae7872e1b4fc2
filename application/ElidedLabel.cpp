// The elided label.
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace ql {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignored keeps the text's width out of the layout, so a long path cannot stretch the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Keeps a name that contains markup from being read as rich text.
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
    // Updated here because the available width decides whether anything was cut.
    setToolTip(shown == text() ? QString() : text());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace ql
