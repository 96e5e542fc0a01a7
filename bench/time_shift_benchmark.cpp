// The pause of live radio's cost on the sound producer's thread: minutes of 48 kHz stereo passed
// through the time-shift stage in 10 ms blocks into a store on the temporary folder (TMPDIR):
// first paused (each block written), past the store's bound, then played behind live (each block
// written and one read back). Once at twenty times the pace a radio gives them, which the
// store's writer must keep up with, then for a minute at a radio's own pace. CPU per minute of sound, the
// longest a block kept the producer waiting, which is what the output's cushion has to cover,
// and the heap allocations the producer made in the stage.
// Prints rows for bench/run-all: name, figure, reference, ratio, note, separated by tabs.
//   time_shift_benchmark [MINUTES_PAUSED] [MINUTES_BEHIND]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "heap_allocations.h"
#include "process_cpu.h"
#include "sound/time_shift.h"

namespace {

constexpr unsigned RATE = 48000;
constexpr std::size_t BLOCK_FRAMES = RATE / 100;
// The output plays from a cushion of at least 30 ms: a block may keep the producer that long.
constexpr double CUSHION_MS = 30;
constexpr double FAST = 20;

struct Run {
    double cpuPerMinute;
    double worstMs;
    double p999Ms;
    std::uint64_t allocations;
};

// `speed` times as fast as a radio gives the blocks.
Run passMinutes(TimeShift& shift, double minutes, std::vector<float>& block, double speed) {
    auto blocks = static_cast<std::size_t>(minutes * 60 * 100);
    std::vector<double> waits;
    waits.reserve(blocks);
    std::uint64_t allocations = 0;
    double cpuBefore = processCpuSeconds();
    auto due = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
        due += std::chrono::microseconds(static_cast<long>(10'000 / speed));
        std::this_thread::sleep_until(due);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(b * block.size() + i)));
        }
        auto start = std::chrono::steady_clock::now();
        std::uint64_t allocationsBefore = allocationsSoFar();
        std::span<const float> out = shift.pass(block);
        allocations += allocationsSoFar() - allocationsBefore;
        waits.push_back(std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start)
                            .count());
        if (out.size() != block.size()) {
            std::fprintf(stderr, "time_shift_benchmark: a block came out short\n");
            std::exit(1);
        }
    }
    double cpu = processCpuSeconds() - cpuBefore;
    std::sort(waits.begin(), waits.end());
    return {cpu / minutes, waits.back(), waits[waits.size() * 999 / 1000], allocations};
}

}  // namespace

int main(int argc, char** argv) {
    double paused = argc > 1 ? std::atof(argv[1]) : 31;
    double behind = argc > 2 ? std::atof(argv[2]) : 5;
    TimeShift shift;
    if (std::string problem = shift.pause(RATE); !problem.empty()) {
        std::fprintf(stderr, "time_shift_benchmark: %s\n", problem.c_str());
        return 1;
    }
    std::vector<float> block(BLOCK_FRAMES * 2);
    // The sine itself costs; measured apart and taken off.
    TimeShift live;
    Run generation = passMinutes(live, 1, block, FAST);
    Run pausedRun = passMinutes(shift, paused, block, FAST);
    shift.resume();
    Run behindRun = passMinutes(shift, behind, block, FAST);
    // A disk that could not keep up even so made the stage give up.
    std::string notice = shift.takeNotice();
    TimeShift pacedShift;
    if (!pacedShift.pause(RATE).empty()) {
        return 1;
    }
    Run pacedPaused = passMinutes(pacedShift, 0.5, block, 1);
    pacedShift.resume();
    Run pacedBehind = passMinutes(pacedShift, 0.5, block, 1);
    double delayMinutes = static_cast<double>(shift.framesBehindLive()) / RATE / 60;

    std::printf("time-shift CPU per minute of sound, paused\t%.3f s\t-\t-\teach 10 ms block "
                "written to the store (%.0f min, past its bound)\n",
                pausedRun.cpuPerMinute - generation.cpuPerMinute, paused);
    std::printf("time-shift CPU per minute of sound, behind live\t%.3f s\t-\t-\teach block "
                "written and one read back, %.1f min behind%s%s\n",
                behindRun.cpuPerMinute - generation.cpuPerMinute, delayMinutes,
                notice.empty() ? "" : "; told: ", notice.c_str());
    double worst = std::max(pausedRun.worstMs, behindRun.worstMs);
    std::printf("time-shift longest wait, twenty times a radio's pace\t%.2f ms\t%.0f ms\t%.2f\t<= 1.00; "
                "99.9th percentile %.3f ms paused, %.3f ms behind; the file is written and read "
                "on the store's own thread\n",
                worst, CUSHION_MS, worst / CUSHION_MS, pausedRun.p999Ms, behindRun.p999Ms);
    double pacedWorst = std::max(pacedPaused.worstMs, pacedBehind.worstMs);
    std::printf("time-shift longest wait at a radio's pace\t%.2f ms\t%.0f ms\t%.2f\t<= 1.00; "
                "a minute, half paused, half behind live\n",
                pacedWorst, CUSHION_MS, pacedWorst / CUSHION_MS);
    std::uint64_t allocations = pausedRun.allocations + behindRun.allocations +
                                pacedPaused.allocations + pacedBehind.allocations;
    std::printf("time-shift heap allocations on the producer's thread\t%llu\t0\t-\tevery block "
                "above, paused and behind live%s\n",
                static_cast<unsigned long long>(allocations),
                allocationCountingWorks() ? "" : "; NOT COUNTED: the counting allocators are not in use");
    return 0;
}
