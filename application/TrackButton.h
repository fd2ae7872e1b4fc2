// The home screen's large buttons: while the pointer is over an enabled one it shows the highlight image
// of its tag and the description field shows the tag's text. Leaving puts the normal image back and
// leaves the text.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace ql {

class TrackButton : public QToolButton {
    Q_OBJECT
public:
    TrackButton(int tag, const QString& title, const QString& normalImage, QLabel* descriptionField,
                QWidget* parent = nullptr);

    int tag() const { return mTag; }

    // The highlight image name and the description key of a tag; "" and nullptr for an unknown tag.
    static QString getMouseOverImageForTag(int tag);
    static const char* getDescriptionKeyForTag(int tag);
    static QString getDescriptionStringForTag(int tag);

    void setCurrentImage(const QIcon& image);
    QIcon getCurrentImage() const { return mCurrentImage; }

    // What leaving does: the normal image again. The home actions call it on the pressed button, which
    // still has the pointer over it.
    void resetHover();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int mTag;
    QIcon mCurrentImage;
    QPointer<QLabel> mDescriptionField;
};

} // namespace ql
