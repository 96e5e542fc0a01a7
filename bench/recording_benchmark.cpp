// What recording costs: a stereo programme (a tone on each side over soft noise) fed through
// the recording point as a sound thread would, a few seconds at a time, into FLAC, Ogg Opus
// and WAV files in a temporary folder. The CPU is the whole process's, the writer thread's
// encoding and disk writes nearly all of it.
// Prints rows for bench/run-all: name, figure, reference, ratio, note, separated by tabs.
//   recording_benchmark [MINUTES]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <thread>

#include "process_cpu.h"
#include "sound/recording_point.h"
#include "support/temporary_directory.h"

namespace {

constexpr double PIECE_SECONDS = 1.0;

std::vector<float> programme(unsigned rate, double seconds) {
    std::vector<float> samples;
    std::minstd_rand noise(7);
    std::uniform_real_distribution<float> hiss(-0.02f, 0.02f);
    auto frames = static_cast<std::size_t>(rate * seconds);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        samples.push_back(static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 500 * t)) +
                          hiss(noise));
        samples.push_back(static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 650 * t)) +
                          hiss(noise));
    }
    return samples;
}

struct Cost {
    double cpuSeconds;
    double megabytes;
    std::uint64_t dropped;
};

Cost record(RecordingFormat format, unsigned rate, int minutes,
            const std::filesystem::path& folder) {
    std::vector<float> piece = programme(rate, PIECE_SECONDS);
    RecordingPoint point;
    RecordingRequest request{
        folder.string(), "Benchmark", "99.10 MHz", "bench", std::chrono::system_clock::now(),
        format};
    double before = processCpuSeconds();
    if (!point.start(rate, request).empty()) {
        return {};
    }
    int pieces = static_cast<int>(minutes * 60 / PIECE_SECONDS);
    for (int fed = 0; fed < pieces; ++fed) {
        // Never more ahead than the tap holds, so that nothing is dropped.
        while ((fed - 2) * PIECE_SECONDS > point.progress().seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        point.take(piece, 2);
    }
    RecordingProgress ended = point.stop();
    return {processCpuSeconds() - before, static_cast<double>(ended.bytes) / 1e6,
            ended.droppedFrames};
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = argc > 1 ? std::atoi(argv[1]) : 2;
    TemporaryDirectory folder;
    const struct {
        const char* name;
        RecordingFormat format;
        unsigned rate;
    } runs[] = {{"FLAC", RecordingFormat::flac, 48000},
                {"Opus", RecordingFormat::opus, 48000},
                {"Opus from 44.1 kHz", RecordingFormat::opus, 44100},
                {"WAV", RecordingFormat::wav, 48000}};
    for (const auto& run : runs) {
        Cost cost = record(run.format, run.rate, minutes, folder.path());
        std::printf(
            "recording %s CPU per minute of sound\t%.2f s\t-\t-\t%.1f MB per minute, "
            "%llu frames dropped, %u Hz stereo over %d min\n",
            run.name, cost.cpuSeconds / minutes, cost.megabytes / minutes,
            static_cast<unsigned long long>(cost.dropped), run.rate, minutes);
    }
    return 0;
}
