// A page that stands where the scan wizards and the tools page will be: its title, a line of text and a
// Home button.
#pragma once

#include <QWidget>

namespace ql {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& objectName, const QString& title, const QString& text,
                    QWidget* parent = nullptr);

    // Shows this page in the carrier in place of the current one.
    void handOver();
};

} // namespace ql
