// How much one tune costs in time and in heap allocations.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <unistd.h>

#include "receiver/frequency.h"
#include "card/hardware_port.h"
#include "card/linux_port_system_calls.h"
#include "card/port_driver.h"
#include "card/radio_card.h"
#include "receiver/station_list.h"
#include "card/virtual_card.h"
#include "heap_allocations.h"
#include "run_benchmarks.h"

namespace {

// The FM band in 10 kHz units, every 200 kHz.
constexpr Frequency BAND_LOW = 8750;
constexpr Frequency BAND_HIGH = 10790;
constexpr Frequency BAND_STEP = 20;
constexpr std::size_t BAND_CHANNELS = (BAND_HIGH - BAND_LOW) / BAND_STEP + 1;

constexpr std::array<Frequency, BAND_CHANNELS> bandChannels() {
    std::array<Frequency, BAND_CHANNELS> channels{};
    for (std::size_t i = 0; i < BAND_CHANNELS; ++i) {
        channels[i] = BAND_LOW + static_cast<Frequency>(i) * BAND_STEP;
    }
    return channels;
}

constexpr std::array<Frequency, BAND_CHANNELS> CHANNELS = bandChannels();
static_assert(CHANNELS.back() == BAND_HIGH);

// Walks the band round and round, so the serial word differs from one tune to the next.
class ChannelCycle {
public:
    Frequency next() {
        Frequency frequency = CHANNELS[index_];
        if (++index_ == CHANNELS.size()) {
            index_ = 0;
        }
        return frequency;
    }
    Frequency last() const { return CHANNELS[(index_ + CHANNELS.size() - 1) % CHANNELS.size()]; }

private:
    std::size_t index_ = 0;
};

// A port that accepts everything and answers 0: what is left is the card protocol's own cost.
class NullPort final : public PortDriver {
public:
    std::string openPortDriver(std::uint16_t) override { return {}; }
    void closePortDriver() override {}
    int readPort(std::uint16_t, int, std::uint32_t& value) override {
        value = 0;
        return 0;
    }
    int writePort(std::uint16_t, int, std::uint32_t value) override {
        // No instruction, but the value counts as used, so even a whole-program build that sees
        // through the virtual call cannot drop the writes.
        benchmark::DoNotOptimize(value);
        return 0;
    }
};

// Allocations made by the timed loop, averaged over its iterations by the reporter.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state)
        : state_(state), start_(allocationsSoFar()) {}
    ~AllocationCounter() {
        state_.counters["allocs_per_tune"] = benchmark::Counter(
            static_cast<double>(allocationsSoFar() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    std::uint64_t start_;
};

// The card must hold the word of the last tune; otherwise the loop measured something else.
void checkLatched(benchmark::State& state, const VirtualCard& card, const ChannelCycle& cycle) {
    if (state.iterations() > 0 && card.latchedWord() != serialWordFor(cycle.last())) {
        state.SkipWithError("the virtual card did not latch the last tuned frequency");
    }
}

// Tunes round the band through `port`; the cycle tells which frequency came last.
ChannelCycle tuneRoundTheBand(benchmark::State& state, PortDriver& port) {
    RadioCard card(port);
    card.openCard(PRIMARY_BASE_PORT);
    ChannelCycle cycle;
    {
        AllocationCounter allocations(state);
        for (auto _ : state) {
            card.tuneTo(cycle.next());
            benchmark::ClobberMemory();
        }
    }
    card.closeCard();
    return cycle;
}

void tuneNullPort(benchmark::State& state) {
    NullPort port;
    tuneRoundTheBand(state, port);
}

void tuneVirtualCard(benchmark::State& state) {
    VirtualCard virtualCard(builtInStations());
    ChannelCycle cycle = tuneRoundTheBand(state, virtualCard);
    checkLatched(state, virtualCard, cycle);
}

// One scan step without its settling sleep: tune, then ask for the signal.
void tuneAndReadStatusVirtualCard(benchmark::State& state) {
    VirtualCard virtualCard(builtInStations());
    RadioCard card(virtualCard);
    card.openCard(PRIMARY_BASE_PORT);
    ChannelCycle cycle;
    {
        AllocationCounter allocations(state);
        for (auto _ : state) {
            card.tuneTo(cycle.next());
            std::uint8_t status = card.readStatus();
            benchmark::DoNotOptimize(status);
        }
    }
    checkLatched(state, virtualCard, cycle);
    card.closeCard();
}

// The /dev/port way: every byte a request to the helper process and its answer. A file stands in
// for /dev/port, so what is measured is the round trip, not the bus.
void tunePortHelper(benchmark::State& state) {
    char path[] = "/tmp/kxtune-bench-port-XXXXXX";
    int file = mkstemp(path);
    if (file < 0 || ftruncate(file, 0x400) != 0) {
        state.SkipWithError("cannot make a file to stand in for /dev/port");
        return;
    }
    ::close(file);
    {
        LinuxPortSystemCalls system(path, false);
        HardwarePort hardware(system);
        tuneRoundTheBand(state, hardware);
    }
    ::unlink(path);
}

BENCHMARK(tuneNullPort)->Name("tune/null-port");
BENCHMARK(tunePortHelper)->Name("tune/port-helper");
BENCHMARK(tuneVirtualCard)->Name("tune/virtual-card");
BENCHMARK(tuneAndReadStatusVirtualCard)->Name("tune+status/virtual-card");


}  // namespace

int main(int argc, char** argv) {
    if (!allocationCountingWorks()) {
        std::fputs("tune_benchmark: the counting operator new is not in use\n", stderr);
        return 1;
    }
    return runBenchmarks(argc, argv);
}
