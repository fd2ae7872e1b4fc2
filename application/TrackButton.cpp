// The home screen's hover buttons.
#include "TrackButton.h"

#include "Resources.h"
#include "Strings.h"

#include <QEnterEvent>

#include <array>

namespace ql {

namespace {

// Pairs each button tag with a highlight image and a description key, and swaps the button's icon
// as the pointer comes and goes. A tag is an index into the table, so reordering the rows changes
// what existing buttons show. mCurrentImage keeps the normal icon while the highlight is
// displayed, and resetHover restores it from there.
struct TagRow {
    const char* image;
    const char* key;
};

constexpr std::array<TagRow, 5> kTags{{
    {"scan_mouseOver_1.tif", "D_ScanDescription"},
    {"advanceOver.tif", "D_AdvScanDescription"},
    {"tools_mouseOver_1.tif", "D_ToolDescription"},
    {"help_mouseOver_1.tif", "D_HelpDescription"},
    {"exit_mouseOver_1.tif", "D_ExitDescription"},
}};

} // namespace

TrackButton::TrackButton(int tag, const QString& title, const QString& normalImage, QLabel* descriptionField,
                         QWidget* parent)
    : QToolButton(parent), mTag(tag), mDescriptionField(descriptionField) {
    setText(title);
    setCurrentImage(Resources::icon(normalImage));
    setIcon(mCurrentImage);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
}

QString TrackButton::getMouseOverImageForTag(int tag) {
    // A tag such as -1 or 5 yields an empty name instead of an access outside the five rows.
    return tag >= 0 && tag < static_cast<int>(kTags.size()) ? QString::fromLatin1(kTags[tag].image)
                                                            : QString();
}

const char* TrackButton::getDescriptionKeyForTag(int tag) {
    return tag >= 0 && tag < static_cast<int>(kTags.size()) ? kTags[tag].key : nullptr;
}

QString TrackButton::getDescriptionStringForTag(int tag) {
    const char* key = getDescriptionKeyForTag(tag);
    return key ? Strings::get(key) : QString();
}

// Changes only the remembered icon; the visible one follows at the next resetHover.
void TrackButton::setCurrentImage(const QIcon& image) {
    mCurrentImage = image;
}

void TrackButton::resetHover() {
    setIcon(mCurrentImage);
}

void TrackButton::enterEvent(QEnterEvent* event) {
    // The base class gets the event before the enabled test, so its own hover handling also runs
    // for a disabled button.
    QToolButton::enterEvent(event);
    // Qt sends Enter to disabled widgets too.
    if (!isEnabled()) return;
    const QString image = getMouseOverImageForTag(mTag);
    setIcon(image.isEmpty() ? QIcon() : Resources::icon(image));
    // The QPointer turns null when the label is destroyed, so a button may outlive its description
    // field.
    if (mDescriptionField) mDescriptionField->setText(getDescriptionStringForTag(mTag));
}

void TrackButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    // A button disabled under the pointer keeps its highlight on leaving unless resetHover is
    // called.
    if (!isEnabled()) return;
    resetHover();
}

} // namespace ql
