// A shown main window with recorded alerts and launches, and a quit that is counted instead of ending
// the test process.
#pragma once

#include "AlertRecorder.h"
#include "AppState.h"
#include "LauncherRecorder.h"
#include "MainWindow.h"
#include "QtPrinters.h"
#include "ScriptedCore.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        ql::MainWindow::setTerminateHandler([this] { ++terminated; });
        window = std::make_unique<ql::MainWindow>();
        window->show();
    }

    void TearDown() override {
        window.reset();
        ql::MainWindow::setTerminateHandler({});
        ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
        QSettings().clear();
    }

    static void enter(QWidget* widget) {
        const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
        QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
        QCoreApplication::sendEvent(widget, &event);
    }

    static void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }

    ScriptedCore core; // first made, last gone: the pages list volumes through it
    AlertRecorder alerts;
    LauncherRecorder launcher;
    int terminated = 0;
    std::unique_ptr<ql::MainWindow> window;
};

} // namespace apptest
