// How long a survey of the whole band takes an SDR, and the CPU it costs, against stepping the
// same receiver through the band channel by channel and waiting at each station for its name,
// the way a receiver without a survey of its own is surveyed. The synthetic band comes at a
// stick's pace, so the times are those of a real stick; the CPU includes making the band.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "process_cpu.h"
#include "run_benchmarks.h"
#include "receiver/band.h"
#include "sdr/sdr_receiver.h"
#include "sdr/virtual/synthetic_band.h"
#include "sdr/virtual_source.h"
#include "support/pulse_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto NAME_LIMIT = 3000ms;
constexpr auto NAME_READINGS_APART = 100ms;

std::unique_ptr<SdrReceiver> openReceiver(double rate) {
    auto receiver = std::make_unique<SdrReceiver>(
        std::make_unique<VirtualSource>(SyntheticBand::surveyBand(), rate), 50e-6);
    receiver->open();
    receiver->tuneTo(9830);
    return receiver;
}

// Runs `survey` once per iteration; reports seconds, CPU seconds per second, stations named.
void measure(benchmark::State& state, double rate, std::size_t (*survey)(SdrReceiver&)) {
    PulseServer server;
    auto receiver = openReceiver(rate);
    std::this_thread::sleep_for(300ms);
    double cpu = 0, seconds = 0;
    std::size_t named = 0;
    for (auto _ : state) {
        double cpuBefore = processCpuSeconds();
        auto start = Clock::now();
        named = survey(*receiver);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += processCpuSeconds() - cpuBefore;
    }
    state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
    state.counters["cpu_per_s"] = cpu / seconds;
    state.counters["named"] = static_cast<double>(named);
    if (named < 10) {
        state.SkipWithError("fewer than ten stations named");
    }
}

std::size_t ownSurvey(SdrReceiver& receiver) {
    std::unique_ptr<BandSurvey> survey = receiver.surveyBand(CARD_BAND);
    while (std::optional<std::chrono::milliseconds> wait = survey->step()) {
        std::this_thread::sleep_for(*wait);
    }
    std::size_t named = 0;
    for (const SurveyedStation& station : survey->stations()) {
        named += !station.name.empty();
    }
    return named;
}

// Each channel in turn: tune, wait the settling time, ask; at a station, wait for its name.
std::size_t steppedSurvey(SdrReceiver& receiver) {
    std::size_t named = 0;
    auto settling = receiver.capabilities().settling;
    for (Frequency f = CARD_BAND.lowest; f <= CARD_BAND.highestChannel; f += CARD_BAND.spacing) {
        receiver.tuneTo(f);
        std::this_thread::sleep_for(settling);
        if (receiver.readStatus() & STATUS_NO_SIGNAL) {
            continue;
        }
        for (auto end = Clock::now() + NAME_LIMIT; Clock::now() < end;) {
            std::this_thread::sleep_for(NAME_READINGS_APART);
            receiver.readStatus();
            if (!receiver.stationName().empty()) {
                ++named;
                break;
            }
        }
    }
    return named;
}

}  // namespace

int main(int argc, char** argv) {
    for (double rate : {1.024e6, 2.4e6}) {
        std::string suffix = rate > 2e6 ? "/2.4MS/s" : "/1.024MS/s";
        struct Kind {
            const char* name;
            std::size_t (*survey)(SdrReceiver&);
        };
        for (Kind kind : {Kind{"survey/sdr-own", ownSurvey}, Kind{"survey/sdr-stepped", steppedSurvey}}) {
            auto survey = kind.survey;
            benchmark::RegisterBenchmark((kind.name + suffix).c_str(),
                                         [rate, survey](benchmark::State& state) {
                                             measure(state, rate, survey);
                                         })
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kSecond);
        }
    }
    return runBenchmarks(argc, argv);
}
