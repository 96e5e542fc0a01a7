// How much a scan pass costs beyond its settling sleeps. With no station on the virtual card a
// pass from 87.50 MHz visits every channel and comes back: 103 steps of 50 ms, 5.15 s of sleep.
// Everything the tuner does between the sleeps (tuning, the status read, the frequency text) is
// the overhead.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "card/radio_card.h"
#include "card/virtual_card.h"
#include "resources/resource_ids.h"
#include "run_benchmarks.h"
#include "ui/qt/tuner_window.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr Frequency START = 8750;
constexpr int STEPS_PER_PASS = 103;
constexpr auto SETTLING = std::chrono::milliseconds(50);

// The tuner window without a toolkit: it keeps the frequency text and really sleeps, so a pass
// does all the work of the real window but painting.
class SleepingWindow final : public DialogWindow {
public:
    PointerHandle loadPointer(std::uint16_t pointerId) override { return pointerId; }
    void addWindowListEntry(const char*, PointerHandle) override {}
    void removeWindowListEntry() override {}
    void setFrameIcon(PointerHandle) override {}
    void setItemText(std::uint16_t id, const char* text) override {
        if (id == ENT_FREQUENCY) {
            std::strncpy(frequencyText_, text, sizeof frequencyText_ - 1);
        }
        benchmark::DoNotOptimize(frequencyText_);
    }
    void queryItemText(std::uint16_t, char* buffer, std::size_t size) override {
        std::strncpy(buffer, frequencyText_, size - 1);
        buffer[size - 1] = '\0';
    }
    void postIconPicture(std::uint16_t, PointerHandle) override {}
    void setSliderArm(std::uint16_t, std::uint32_t) override {}
    void after(std::chrono::milliseconds duration, std::function<void()> then) override {
        std::this_thread::sleep_for(duration);
        then();
    }
    void setTitle(const std::string&) override {}
    void setItemToolTip(std::uint16_t, const std::string&) override {}
    void showNotice(const std::string&) override {}
    void setItemEnabled(std::uint16_t, bool) override {}

private:
    char frequencyText_[FREQUENCY_TEXT_SIZE] = {};
};

// Counts the steps of a pass by the status reads the card answers: one per step.
class CountingCard final : public PortDriver {
public:
    std::string openPortDriver(std::uint16_t port) override { return card_.openPortDriver(port); }
    void closePortDriver() override { card_.closePortDriver(); }
    int readPort(std::uint16_t port, int width, std::uint32_t& value) override {
        ++reads_;
        return card_.readPort(port, width, value);
    }
    int writePort(std::uint16_t port, int width, std::uint32_t value) override {
        return card_.writePort(port, width, value);
    }
    long reads() const { return reads_; }

private:
    VirtualCard card_{{}};
    long reads_ = 0;
};

// Runs whole passes on the given window and reports the time beyond the sleeps.
template <typename MakeWindow>
void scanPasses(benchmark::State& state, MakeWindow makeWindow) {
    CountingCard port;
    RadioCard card(port);
    card.openCard(PRIMARY_BASE_PORT);
    TunerState tuner;
    tuner.currentFrequency = START;
    tuner.volumeLevel = 3;
    TunerDialog logic(tuner, card);
    auto window = makeWindow(logic);
    logic.initialize(*window);

    long readsBefore = port.reads();
    for (auto _ : state) {
        logic.command(BTN_SCAN_UP);
    }
    long steps = (port.reads() - readsBefore) / state.iterations();
    if (steps != STEPS_PER_PASS || tuner.currentFrequency != START) {
        state.SkipWithError("the pass did not visit every channel and come back");
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["sleep_ms"] =
        static_cast<double>(std::chrono::milliseconds(SETTLING * STEPS_PER_PASS).count());
    card.closeCard();
}

void scanWithoutPainting(benchmark::State& state) {
    scanPasses(state, [](TunerDialog&) { return std::make_unique<SleepingWindow>(); });
}

// The real window on the offscreen platform: each step also repaints the frequency field.
void scanTunerWindow(benchmark::State& state) {
    scanPasses(state, [](TunerDialog& logic) {
        auto window = std::make_unique<TunerWindow>(logic);
        window->show();
        QApplication::processEvents();
        return window;
    });
}

BENCHMARK(scanWithoutPainting)
    ->Name("scan/window-logic")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(scanTunerWindow)
    ->Name("scan/tuner-window-offscreen")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The real window needs an application, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return runBenchmarks(argc, argv);
}
