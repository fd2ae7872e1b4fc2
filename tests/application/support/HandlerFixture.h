// A data handler of its own on the scripted core, with a driven tick source and the five controls of a
// scan page, for the tests of the handler and the callback.
#pragma once

#include "AppState.h"
#include "FakeTicks.h"
#include "QLDataHandler.h"
#include "QtPrinters.h"
#include "ScriptedCore.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

class HandlerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto source = std::make_unique<FakeTicks>();
        ticks = source.get();
        handler = std::make_unique<ql::QLDataHandler>(std::move(source));
        handler->setTheSelectedVolume("/media/tester/CARD");
        ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
        ql::AppState::shared().setFileSavedOrNot(false);
    }
    void TearDown() override {
        handler.reset();
        ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
    }

    ql::ScanControls controls() { return {&bar, &filesFound, &position, &found, &timeLeft}; }

    // Runs the scan the handler is set to on this (the GUI) thread with the scripted messages.
    void scan(std::vector<ScriptedMessage> messages) {
        core.scanMessages = std::move(messages);
        handler->performScan(controls());
    }

    ScriptedCore core;
    FakeTicks* ticks = nullptr; // owned by the handler
    std::unique_ptr<ql::QLDataHandler> handler;
    QProgressBar bar;
    QLabel filesFound;
    QLabel position;
    QLabel found;
    QLabel timeLeft;
};

} // namespace apptest
