// A flat link-like button that shows the pointing-hand cursor while the pointer is over it (enabled or
// not); Qt puts the previous cursor back when the pointer leaves.
#pragma once

#include <QPushButton>

namespace ql {

class cursorButton : public QPushButton {
    Q_OBJECT
public:
    explicit cursorButton(const QString& text, int tag = 0, QWidget* parent = nullptr);

    int tag() const { return mTag; }

private:
    int mTag;
};

} // namespace ql
