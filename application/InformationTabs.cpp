// The information tabs.
#include "InformationTabs.h"

#include "ElidedLabel.h"
#include "PageFrame.h"
#include "Resources.h"

#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ql {

namespace {

// Shows one found file as picture, text or information fields, depending on which tab is current.
// showItem() fills just that tab, so the owner has to call it again after a tab change as well as
// after a new selection. The file's content is read from a copy that the caller's makeCopy
// produces on demand, and it is asked for only after the row has passed the checks of the preview
// functions. reset() puts the fields back to their not-available state.
constexpr char kNotAvailableImage[] = "NotAvailable.tif";
// A picture that needs more memory than this to decode fails to load and shows as not available.
constexpr int kAllocationLimitMiB = 256;
// Largest size a picture is decoded to; PictureLabel shrinks it further when the tab is smaller.
const QSize kPictureBounds(360, 300);

QString na() {
    return QString::fromLatin1(preview::kNotAvailable);
}

// A label that shows its picture scaled down to fit, whatever its size; never enlarged.
class PictureLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The picture is kept at its given size, so each resize scales from the original and not from
    // an already shrunken copy.
    void setPicture(const QPixmap& picture) {
        mPicture = picture;
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // A 360x270 picture in a 180x200 label is shown at 180x135. A null picture, or a label with no
    // area yet, takes the first branch, where there is nothing to scale to.
    void fit() {
        const QSize room = contentsRect().size();
        if (mPicture.isNull() || room.isEmpty() ||
            (mPicture.width() <= room.width() && mPicture.height() <= room.height())) {
            setPixmap(mPicture);
            return;
        }
        setPixmap(mPicture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    QPixmap mPicture;
};

} // namespace

InformationTabs::InformationTabs(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("mInformationTab"));
    auto* first = new QWidget(this);
    auto* firstLayout = new QVBoxLayout(first);
    QLabel* note =
        page::note(QStringLiteral("Select a file on the left. Picture shows it as an image, Text as "
                                  "text, Information its size, place and dates. The preview is "
                                  "a copy in the save folder; the volume is only read."),
                   "mInformationNote", first);
    firstLayout->addWidget(note);
    firstLayout->addStretch();
    // The position in this table decides a tab's identifier, "1" to "4", and showItem() compares
    // against those strings. Moving or inserting an entry means changing them there too.
    const struct {
        QWidget* page;
        const char* title;
    } items[] = {{first, "General"},
                 {buildPicture(), "Picture"},
                 {buildText(), "Text"},
                 {buildInformation(), "Information"}};
    for (size_t i = 0; i < std::size(items); ++i) {
        items[i].page->setProperty("identifier", QString::number(i + 1));
        addTab(items[i].page, QString::fromLatin1(items[i].title));
    }
    // Must come last: it writes to widgets that the three build functions create.
    reset();
}

QWidget* InformationTabs::buildPicture() {
    auto* item = new QWidget(this);
    mImagePreview = new PictureLabel(item);
    mImagePreview->setObjectName(QStringLiteral("mImagePreview"));
    mImagePreview->setAlignment(Qt::AlignCenter);
    mImagePreview->setMinimumSize(160, 120);
    // The pixmap's size is kept out of the layout, so setting a scaled picture cannot resize the
    // label and start another round of fitting.
    mImagePreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    mImageNameField = new ElidedLabel(item);
    mImageNameField->setObjectName(QStringLiteral("mImageNameField"));
    mImageNameField->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(item);
    layout->addWidget(mImagePreview, 1);
    layout->addWidget(mImageNameField);
    return item;
}

QWidget* InformationTabs::buildText() {
    auto* item = new QWidget(this);
    mAsciiTextField = new QPlainTextEdit(item);
    mAsciiTextField->setObjectName(QStringLiteral("mAsciiTextField"));
    mAsciiTextField->setReadOnly(true);
    mAsciiTextField->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(item);
    layout->addWidget(mAsciiTextField);
    return item;
}

QWidget* InformationTabs::buildInformation() {
    auto* item = new QWidget(this);
    auto* form = new QFormLayout(item);
    form->setLabelAlignment(Qt::AlignRight);
    // Each entry pairs the member to fill with its object name and caption, so the loop can create
    // the labels and store them through the pointer.
    const struct {
        QLabel** field;
        const char* name;
        const char* caption;
    } rows[] = {{&mFileNameField, "mFileNameField", "File name:"},
                {&mFileSizeField, "mFileSizeField", "Size:"},
                {&mDescriptionField, "mDescriptionField", "Type:"},
                {&mLocationField, "mLocationField", "Location:"},
                {&mCreatedTimeField, "mCreatedTimeField", "Created:"},
                {&mModifiedTimeField, "mModifiedTimeField", "Modified:"},
                {&mRecoverableField, "mRecoverableField", "Recoverable:"}};
    for (const auto& row : rows) {
        auto* field = new ElidedLabel(item);
        field->setObjectName(QString::fromLatin1(row.name));
        *row.field = field;
        form->addRow(page::caption(QString::fromLatin1(row.caption), item), field);
    }
    return item;
}

// Empty when there is no current tab; showItem() then matches no branch and does nothing.
QString InformationTabs::currentId() const {
    const QWidget* item = currentWidget();
    return item ? item->property("identifier").toString() : QString();
}

void InformationTabs::reset() {
    setCurrentIndex(0);
    mAsciiTextField->setPlainText(na());
    setFields(preview::unavailable());
    showNotAvailable();
    mImageNameField->setText(QStringLiteral("NotAvailable."));
}

// The values are matched by position, so they must follow the member order of
// FileInformationFields.
FileInformationFields InformationTabs::fields() const {
    return {mFileNameField->text(),   mFileSizeField->text(),    mDescriptionField->text(),
            mLocationField->text(),   mCreatedTimeField->text(), mModifiedTimeField->text(),
            mRecoverableField->text()};
}

void InformationTabs::setFields(const FileInformationFields& f) {
    mFileNameField->setText(f.fileName);
    mFileSizeField->setText(f.size);
    mDescriptionField->setText(f.description);
    mLocationField->setText(f.location);
    mCreatedTimeField->setText(f.created);
    mModifiedTimeField->setText(f.modified);
    mRecoverableField->setText(f.recoverable);
}

void InformationTabs::showNotAvailable() {
    // The cast holds because buildPicture() puts a PictureLabel into this member.
    static_cast<PictureLabel*>(mImagePreview)
        ->setPicture(Resources::pixmap(QString::fromLatin1(kNotAvailableImage)));
}

// Returns nothing when there is no copy maker or when it yields no copy. The copy is made
// synchronously, hence the wait cursor.
std::optional<std::string> InformationTabs::copyUnderWaitCursor(const CopyMaker& makeCopy) {
    if (!makeCopy) return std::nullopt;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<std::string> copy = makeCopy();
    // Override cursors form a stack, so each set needs exactly one restore.
    QGuiApplication::restoreOverrideCursor();
    return copy;
}

// Returns a null image when the file cannot be decoded. The allocation limit is a setting of the
// whole process, not of this reader.
QImage InformationTabs::loadPicture(const QString& path, const QSize& bounds) {
    QImageReader::setAllocationLimit(kAllocationLimitMiB);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Read from the header before decoding, so a large picture can be scaled while it is read:
    // 4000x3000 in 360x300 becomes 360x270. Some formats report no size and are read in full.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > bounds.width() || size.height() > bounds.height()))
        reader.setScaledSize(size.scaled(bounds, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches pictures without a known size and those turned by their orientation data after
    // scaling: 360x270 turned to 270x360 is too high and becomes 225x300.
    if (!image.isNull() && (image.width() > bounds.width() || image.height() > bounds.height()))
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Reads no more than kMaxTextBytes and decodes it as text of the system's locale. A file that does
// not open gives an empty string, as an empty file does.
QString InformationTabs::loadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(file.read(preview::kMaxTextBytes));
}

// row is null when no file is selected. The General tab, "1", has no branch because its text is
// fixed.
void InformationTabs::showItem(const FoundFileRow* row, int scanType, const QString& location,
                               const CopyMaker& makeCopy) {
    const QString id = currentId();
    if (id == QLatin1String("2")) {
        if (!row) {
            showNotAvailable();
            mImageNameField->setText(na());
            return;
        }
        const QString name = preview::lastComponent(*row);
        mImageNameField->setText(name);
        QImage picture;
        // Both tests come before the copy, so a file that could not be shown costs no recovery.
        if (preview::isPictureName(name) && preview::mayCopy(*row))
            if (std::optional<std::string> copy = copyUnderWaitCursor(makeCopy))
                picture = loadPicture(QString::fromStdString(*copy), kPictureBounds);
        // One test covers a wrong type, a refused or failed copy and a failed decode.
        if (picture.isNull())
            showNotAvailable();
        else
            static_cast<PictureLabel*>(mImagePreview)->setPicture(QPixmap::fromImage(picture));
    } else if (id == QLatin1String("3")) {
        if (!row || !preview::mayCopy(*row)) {
            mAsciiTextField->setPlainText(na());
            return;
        }
        if (std::optional<std::string> copy = copyUnderWaitCursor(makeCopy))
            mAsciiTextField->setPlainText(loadText(QString::fromStdString(*copy)));
    } else if (id == QLatin1String("4")) {
        if (!row) {
            setFields(preview::unavailable());
            return;
        }
        bool picture = false;
        // The name is not tested here: canRead() probes the copy itself without decoding the whole
        // picture. Without a copy the other fields are still filled and picture stays false.
        if (preview::mayCopy(*row))
            if (std::optional<std::string> copy = copyUnderWaitCursor(makeCopy))
                picture = QImageReader(QString::fromStdString(*copy)).canRead();
        setFields(preview::informationOf(*row, scanType, location, picture));
    }
}

} // namespace ql
