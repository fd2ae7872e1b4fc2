// The pointing-hand link button.
#include "cursorButton.h"

namespace ql {

cursorButton::cursorButton(const QString& text, int tag, QWidget* parent)
    : QPushButton(text, parent), mTag(tag) {
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    // With border: none only the padding surrounds the text, and the hover underline gives the
    // feedback that a frame otherwise would.
    setStyleSheet(
        QStringLiteral("QPushButton { color: #1a5fb4; border: none; padding: 2px; text-align: left; }"
                       "QPushButton:hover { text-decoration: underline; }"));
}

} // namespace ql
