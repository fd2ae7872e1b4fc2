// The translucent background box.
#include "QLWhiteBox.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ql {

// Each setter stores its value and schedules a repaint, which blends colour and opacity into one
// fill beneath the frame.
QLWhiteBox::QLWhiteBox(QWidget* parent) : QFrame(parent) {}

void QLWhiteBox::setOpacity(float opacity) {
    // std::clamp would let NaN through, so it is caught first and counts as opaque.
    m_fOpacity = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
    update();
}

void QLWhiteBox::setBackgroundColor(const QColor& color) {
    m_BackgroundColor = color;
    update();
}

void QLWhiteBox::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QFrame::paintEvent, which paints on the same
        // widget.
        QPainter painter(this);
        QColor fill = m_BackgroundColor;
        fill.setAlpha(static_cast<int>(std::lround(m_fOpacity * 255.0f)));
        painter.fillRect(rect(), fill);
    }
    QFrame::paintEvent(event);
}

} // namespace ql
