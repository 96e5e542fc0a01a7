/*
 * Builds the chain a test drives: a simulated card inside a tracing port, the card driver on that
 * port, the dialog logic on the driver and the shared state, and the Qt window on top. Input to
 * the window travels down and ends as lines in the trace file; texts and pictures come back up.
 * Tests step the status reads with tick() and check the port traffic with newTraceLines().
 */
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "card/radio_card.h"
#include "card/trace_port.h"
#include "card/virtual_card.h"
#include "support/temporary_directory.h"
#include "ui/qt/pointers.h"
#include "ui/qt/tuner_window.h"
#include "ui/tuner_dialog.h"

// The real window on the virtual card, with every port access traced.
struct TunerWindowTest : testing::Test {
    TemporaryDirectory folder;
    std::filesystem::path tracePath = folder.path() / "trace";
    // Not owned: the port holds the card, and open() points this at the new one.
    VirtualCard* virtualCard = nullptr;
    std::unique_ptr<TracePort> port;
    std::unique_ptr<RadioCard> card;
    TunerState state;
    std::unique_ptr<TunerDialog> logic;
    std::unique_ptr<TunerWindow> window;

    // 88.10 in stereo, 99.10 in mono.
    static inline const std::vector<VirtualStation> DEFAULT_STATIONS{{88100, false}, {99100, true}};

    void SetUp() override { open(); }

    // Opens the window afresh, the previous one closed first.
    void open(std::vector<VirtualStation> stations = DEFAULT_STATIONS) {
        // The window uses the logic and the logic uses the card, so they go in that order before
        // the card is replaced.
        window.reset();
        logic.reset();
        auto inner = std::make_unique<VirtualCard>(std::move(stations));
        virtualCard = inner.get();
        port = std::make_unique<TracePort>(std::move(inner), tracePath.string());
        card = std::make_unique<RadioCard>(*port);
        card->openCard(PRIMARY_BASE_PORT);
        // Counted in hundredths of a MHz where stations count in kHz: 8810 here meets 88100 there.
        // Presets stay untouched, so a test can fill them and call open() again.
        state.currentFrequency = 8750;
        state.volumeLevel = 3;
        logic = std::make_unique<TunerDialog>(state, *card);
        window = std::make_unique<TunerWindow>(*logic);
        logic->initialize(*window);
        window->startStatusTimer();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename Widget = QWidget>
    Widget* find(const char* name) {
        // A wrong name or widget type fails the test but still returns null.
        auto* widget = window->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void tick() {
        // Sent by hand, so a test need not wait out the timer's interval.
        QTimerEvent event(window->statusTimerId());
        QCoreApplication::sendEvent(window.get(), &event);
        QCoreApplication::processEvents();  // the posted picture changes
    }

    // Lines of the trace written since the last call.
    std::vector<std::string> newTraceLines() {
        std::ifstream file(tracePath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        // With 5 lines seen before and 7 now in the file, the last two come back.
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(traceSeen), lines.end());
        traceSeen = lines.size();
        return fresh;
    }
    std::size_t traceSeen = 0;

    bool shows(const char* icon, std::uint16_t pointerId) {
        QPixmap shown = find<QLabel>(icon)->pixmap();
        return shown.toImage() == pointerPixmap(pointerId, window->devicePixelRatioF()).toImage();
    }

    std::string fieldText() { return find<QLineEdit>("ENT_FREQUENCY")->text().toStdString(); }
};
