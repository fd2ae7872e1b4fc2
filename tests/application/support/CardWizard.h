// The scan wizard on the real core of the build over the image files of a CardSystem, shared by the
// end-to-end suite (offscreen, the window composed with its sheets) and the X suite (the screen itself):
// real message boxes, a save folder in a temporary folder, and a grab of every step in
// <build>/screenshots/. Each flow skips, naming the export, while the core lacks what it needs.
#pragma once

#include "CardSystem.h"
#include "MainWindow.h"
#include "TempDir.h"

#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

class CardWizard : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    virtual QImage shot() = 0;
    virtual QString suffix() const = 0;

    // The flows.
    void normalScanOfTheCard();
    // The normal scan, then every file ticked and saved; each deleted original's bytes under its path.
    void normalScanOfTheCardSaved();
    void attachedImageListed();
    void cardReaderInTheOutline();

    void open();
    int rowOf(const char* mountPath) const;
    void save(const QString& name);

    std::unique_ptr<CardSystem> system;
    testsupport::TempDir saves;
    std::unique_ptr<ql::MainWindow> window;
};

} // namespace apptest
