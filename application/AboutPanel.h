// The About panel: name, version, and links to the web page and the sales address (each hidden while its
// address is empty). Non-modal.
#pragma once

#include <QDialog>

namespace ql {

class cursorButton;

class AboutPanel : public QDialog {
    Q_OBJECT
public:
    explicit AboutPanel(QWidget* parent = nullptr);

    // Shows each link only when its address is set; called before the panel is shown.
    void refreshLinks();

signals:
    // tag 0: the web page, any other: the sales address.
    void linkActivated(int tag);

private:
    cursorButton* mWebSiteButton = nullptr;
    cursorButton* mSalesMailButton = nullptr;
};

} // namespace ql
