// The two ways the grab fixtures run their flows: offscreen, the window composed with its sheets and
// dialogs; and on the X server of app_xvfb_tests, the screen itself. Flows is a fixture with the members
// `window`, `shot()` and `suffix()` (ToolsScreens, WizardScreens, CardWizard).
#pragma once

#include "GuiTest.h"
#include "Screenshots.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace apptest {

template <typename Flows> class Offscreen : public Flows {
protected:
    QImage shot() override { return composedGrab(this->window.get()); }
    QString suffix() const override { return {}; }
};

template <typename Flows> class OnScreen : public Flows {
protected:
    void SetUp() override {
        APPTEST_REQUIRE_DISPLAY();
        Flows::SetUp();
    }
    QImage shot() override {
        QTest::qWait(300); // the X server has drawn what changed
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }
    QString suffix() const override { return QStringLiteral("-xvfb"); }
};

} // namespace apptest
