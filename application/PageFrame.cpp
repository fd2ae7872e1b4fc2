// The shared page frame.
#include "PageFrame.h"

#include "Labels.h"
#include "QLWhiteBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

namespace ql::page {

// Builds the widgets and styling that pages share, so that pages made from them look alike. The
// widgets get the given page or parent as Qt parent, which owns them, and come back as raw
// pointers for the caller to lay out. The header's row layout has no parent until the caller adds
// it to the layout that layout() installs. Object names and properties set here are what the rules
// in style() select, and style() reads the page's own name, so that name must be set first.
Header header(QWidget* page, const QString& title, const QString& tagline) {
    Header h;
    QLabel* logo = labels::logo(48, page);
    h.title = labels::heading(title, 18, page);
    h.title->setObjectName(QStringLiteral("mTitleField"));
    h.tagline = new QLabel(tagline, page);
    h.tagline->setObjectName(QStringLiteral("mTaglineField"));
    h.tagline->setWordWrap(true);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(h.title);
    titles->addWidget(h.tagline);
    h.layout = new QHBoxLayout;
    h.layout->setSpacing(14);
    h.layout->addWidget(logo, 0, Qt::AlignTop);
    h.layout->addLayout(titles, 1);
    return h;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A dynamic property rather than an object name, so many labels can share the rule
    // QLabel[caption="true"] in style().
    label->setProperty("caption", true);
    return label;
}

QPushButton* button(const QString& text, const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

QLWhiteBox* box(const char* objectName, QWidget* parent) {
    auto* box = new QLWhiteBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setOpacity(0.9f);
    box->setFrameShape(QFrame::StyledPanel);
    return box;
}

QLabel* note(const QString& text, const char* objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* layout(QWidget* page) {
    // Passing page installs this as its layout; a widget takes just one, so call this once per
    // page.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 24, 32, 28);
    layout->setSpacing(20);
    return layout;
}

void style(QWidget* page, const QString& extra) {
    // Without this attribute a QWidget subclass does not paint the background that its style sheet
    // gives.
    page->setAttribute(Qt::WA_StyledBackground);
    // extra is joined after arg() has run, so a percent sign in it stays as written, and its rules
    // win over equally specific ones above.
    page->setStyleSheet(
        QStringLiteral("#%1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dce8f5, "
                       "stop:1 #f4f7fb); }"
                       "QLabel#mTaglineField { color: #3d4f63; }"
                       "QLabel[caption=\"true\"] { color: #5a6b7d; }"
                       "QPushButton { min-width: 84px; padding: 4px 12px; }")
            .arg(page->objectName()) +
        extra);
}

QTableView* fileTable(QAbstractItemModel* model, const char* objectName, QWidget* parent) {
    auto* table = new QTableView(parent);
    table->setObjectName(QString::fromLatin1(objectName));
    // The view does not take ownership: the model must be kept alive by its owner.
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

} // namespace ql::page
