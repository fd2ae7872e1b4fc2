// The labels that recur on the pages: the application's logo and bold headings.
#pragma once

#include <QLabel>

namespace ql::labels {

// The application icon scaled to size x size pixels.
QLabel* logo(int size, QWidget* parent);

// text in bold at pointSize.
QLabel* heading(const QString& text, int pointSize, QWidget* parent);

} // namespace ql::labels
