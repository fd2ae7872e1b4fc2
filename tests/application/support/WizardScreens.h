// The grabs of the scan wizard, shared by the offscreen suite (the window composed with its sheets and
// dialogs) and the X suite (the screen itself): real message boxes and folder dialog, the scripted core
// with a FAT32 card, an HFS volume, an NTFS volume and the card's disk, and a sysroot whose mount table
// has the card. Each flow leaves its images in <build>/screenshots/ and checks what they show.
#pragma once

#include "FakeSystemRoot.h"
#include "LauncherRecorder.h"
#include "MainWindow.h"
#include "ScriptedCore.h"
#include "TempDir.h"

#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

class WizardScreens : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    virtual QImage shot() = 0;
    virtual QString suffix() const = 0;

    // The flows.
    void volumeTableWithTheCard();
    void volumeTableWithAnHfsVolume();
    void outlineWithTheDisk();
    void saveLocationAndItsChooser();
    void saveLocationOnTheCardRefused();
    void deepScanHeldPausedAndCompleted();
    void scanEndedByADisconnect();
    void volumeGoneBeforeTheScan();

    // Scan (tab 0) or Advanced Scan (tab 1) from the home page.
    void openWizard(int tab);
    // Next on the current page.
    void next();
    // On the save-location page: a folder in `saves`, then Next.
    void chooseSaveFolderAndGoOn();
    // The sheet that comes shows title and message; it is grabbed as name and closed.
    void expectSheet(const QString& title, const QString& message, const QString& name);
    // The visible alert sheet, waiting for it; null when none came.
    QMessageBox* sheet();
    void closeSheet(QMessageBox* box);
    void save(const QString& name);

    ScriptedCore core;
    testsupport::FakeSystemRoot root;
    testsupport::TempDir saves;
    LauncherRecorder launcher;
    std::unique_ptr<ql::MainWindow> window;
};

} // namespace apptest
