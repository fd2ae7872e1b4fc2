// A box that fills its area with a background colour at an opacity (white and fully opaque unless set),
// then draws its frame on top.
#pragma once

#include <QColor>
#include <QFrame>

namespace ql {

class QLWhiteBox : public QFrame {
    Q_OBJECT
public:
    explicit QLWhiteBox(QWidget* parent = nullptr);

    // 0.0 (transparent) to 1.0 (opaque); values outside are clamped.
    void setOpacity(float opacity);
    void setBackgroundColor(const QColor& color);
    float opacity() const { return m_fOpacity; }
    QColor backgroundColor() const { return m_BackgroundColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_fOpacity = 1.0f;
    QColor m_BackgroundColor{Qt::white};
};

} // namespace ql
