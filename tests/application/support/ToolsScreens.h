// The grabs of the tools page and its erase, shared by the offscreen suite (the window composed with its
// sheets) and the X suite (the screen itself): real message boxes, the scripted core, a sysroot whose
// mount table lists the two cards, and a recorded disk utility. Each flow leaves one image in
// <build>/screenshots/ and checks what it shows.
#pragma once

#include "FakeSystemRoot.h"
#include "LauncherRecorder.h"
#include "MainWindow.h"
#include "ScriptedCore.h"

#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

class ToolsScreens : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What a person would see now.
    virtual QImage shot() = 0;
    // Appended to every image name ("" offscreen, "-xvfb" on X).
    virtual QString suffix() const = 0;

    // The flows.
    void popUpOpenOnTheCards();
    void eraseConfirmation();
    void eraseHeldAtAStepThenFormat();
    void eraseFailed();
    void noDiskUtility();

    // The visible alert sheet, waiting for it; null when none came.
    QMessageBox* sheet();
    void save(const QString& name);
    void clickButton(QMessageBox* box, const QString& text);

    ScriptedCore core;
    testsupport::FakeSystemRoot root;
    LauncherRecorder launcher;
    std::unique_ptr<ql::MainWindow> window;
};

} // namespace apptest
