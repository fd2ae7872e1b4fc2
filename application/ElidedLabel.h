// A one-line label that never widens its page: a text longer than the room it has is shown with "..." in
// the middle (a scan position or a path keeps its beginning and its end). The whole text is its tool tip.
#pragma once

#include <QLabel>

namespace ql {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ql
