// What every full page of the main window shares: the header (logo, bold title, a tagline under it), the
// margins, and the light gradient with the page's text colours.
#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QAbstractItemModel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace ql {
class QLWhiteBox;
}

namespace ql::page {

struct Header {
    QHBoxLayout* layout = nullptr;
    QLabel* title = nullptr;   // "mTitleField"
    QLabel* tagline = nullptr; // "mTaglineField", word-wrapped
};

// The header row of page.
Header header(QWidget* page, const QString& title, const QString& tagline);

// A caption of a value ("Device", "Sectors per block:"), in the captions' colour.
QLabel* caption(const QString& text, QWidget* parent);

// A push button with its object name.
QPushButton* button(const QString& text, const char* objectName, QWidget* parent);

// The white, slightly see-through framed box in which a page groups its controls.
QLWhiteBox* box(const char* objectName, QWidget* parent);

// A word-wrapped line of text.
QLabel* note(const QString& text, const char* objectName, QWidget* parent);

// A table of found files with their check boxes: one row selected at a time, paths elided in the middle,
// no grid, no row numbers.
QTableView* fileTable(QAbstractItemModel* model, const char* objectName, QWidget* parent);

// The page's top-level layout with the common margins and spacing.
QVBoxLayout* layout(QWidget* page);

// The gradient behind page (selected by its object name, so the children keep their own looks), the
// colours of taglines and captions, and the buttons' width; extra
// rules are appended.
void style(QWidget* page, const QString& extra = {});

} // namespace ql::page
