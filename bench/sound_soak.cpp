// The real kxtune on the virtual SDR, played into the null sink of a private sound server for a
// long while, optionally beside busy processes, and heard from the sink's monitor: every stretch
// of 20 ms or more without the station's tone, and the tone's pitch second by second. The stick's
// clock and the sink's are the same clock here, so any change of pitch is the program's own.
// Prints rows for bench/run-all (name, figure, reference, ratio, note, separated by tabs), and
// each gap on stderr.
//   sound_soak KXTUNE SECONDS [BUSY_PROCESSES]

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "monitor_capture.h"
#include "stream_latency.h"
#include "support/child_process.h"
#include "support/pulse_server.h"
#include "support/temporary_directory.h"
#include "tone_watch.h"
#include "x_server.h"

namespace {

// One stereo station on the frequency a fresh profile starts on; its left channel carries the
// first station's tone.
constexpr char STATIONS[] = "87.50";
constexpr double TONE_HZ = 500;
// A real stick's crystal is off by up to about this much, which the program may follow.
constexpr double PITCH_TOLERANCE = 100e-6;
constexpr char SINK[] = "kxtune_test";
// A null sink renders its first two seconds in one block, and the program fades its sound in.
constexpr auto SETTLING = std::chrono::seconds(4);

// Processes that only burn CPU, at the same priority as everything else on the desktop.
struct BusyProcesses {
    std::vector<pid_t> pids;

    explicit BusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            pids.push_back(pid);
        }
    }
    ~BusyProcesses() {
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sound_soak KXTUNE SECONDS [BUSY_PROCESSES]\n");
        return 2;
    }
    std::string binary = argv[1];
    int seconds = std::atoi(argv[2]);
    int busyCount = argc > 3 ? std::atoi(argv[3]) : 0;

    PulseServer server({SINK});
    XServer x;
    if (x.display.empty()) {
        std::fprintf(stderr, "sound_soak: Xvfb did not start\n");
        return 1;
    }
    TemporaryDirectory config;
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("KXTUNE_CARD", "virtual-sdr", 1);
    setenv("KXTUNE_VIRTUAL_STATIONS", STATIONS, 1);
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    ChildProcess tuner({binary});
    for (int attempt = 0; attempt < 400 && server.pactl("list short sink-inputs").empty();
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (server.pactl("list short sink-inputs").empty()) {
        std::fprintf(stderr, "sound_soak: kxtune never played\n");
        return 1;
    }
    BusyProcesses busy(busyCount);
    std::this_thread::sleep_for(SETTLING);

    MonitorCapture capture(SINK, "sound_soak");
    if (!capture.error().empty()) {
        std::fprintf(stderr, "sound_soak: %s\n", capture.error().c_str());
        return 1;
    }
    ToneWatch watch(PulseServer::RATE, TONE_HZ);
    double bufferMs = 0;
    int reportedSecond = 0;
    while (watch.seconds() < seconds + 1.0) {
        std::span<const float> left = capture.nextLeft();
        if (left.empty()) {
            std::fprintf(stderr, "sound_soak: %s\n", capture.error().c_str());
            return 1;
        }
        std::size_t gapsBefore = watch.gaps().size(), pitchesBefore = watch.pitches().size();
        watch.add(left);
        for (std::size_t i = gapsBefore; i < watch.gaps().size(); ++i) {
            std::fprintf(stderr, "%s\n", describe(watch.gaps()[i]).c_str());
        }
        for (std::size_t i = pitchesBefore; i < watch.pitches().size(); ++i) {
            const ToneWatch::Pitch& pitch = watch.pitches()[i];
            if (std::fabs(pitch.hz / TONE_HZ - 1) > PITCH_TOLERANCE) {
                std::fprintf(stderr, "pitch at %.0f s: %.3f Hz\n", pitch.at, pitch.hz);
            }
        }
        if (int second = static_cast<int>(watch.seconds()); second / 60 > reportedSecond / 60) {
            reportedSecond = second;
            bufferMs = std::max(bufferMs, serverBufferMs(server));
        }
    }
    bufferMs = std::max(bufferMs, serverBufferMs(server));

    const auto& gaps = watch.gaps();
    double longest = 0;
    std::size_t silent = 0;
    for (const ToneWatch::Gap& gap : gaps) {
        longest = std::max(longest, gap.seconds);
        silent += gap.silent;
    }
    std::vector<double> deviations;
    for (const ToneWatch::Pitch& pitch : watch.pitches()) {
        deviations.push_back((pitch.hz / TONE_HZ - 1) * 1e6);
    }
    std::sort(deviations.begin(), deviations.end());
    auto beyond = std::count_if(deviations.begin(), deviations.end(),
                                [](double ppm) { return std::fabs(ppm) > PITCH_TOLERANCE * 1e6; });
    double worst = deviations.empty()
                       ? 0
                       : std::max(std::fabs(deviations.front()), std::fabs(deviations.back()));
    std::printf(
        "soak gaps of 20 ms or more\t%zu\t0\t-\tover %d s beside %d busy processes; "
        "longest %.0f ms, %zu of exact zeros\n",
        gaps.size(), seconds, busyCount, longest * 1e3, silent);
    std::printf(
        "soak pitch, worst second\t%.0f ppm\t100 ppm\t%.2f\t<= 1.00; %lld of %zu seconds "
        "beyond 100 ppm; median %.1f ppm\n",
        worst, worst / 100, static_cast<long long>(beyond), deviations.size(),
        deviations.empty() ? 0.0 : deviations[deviations.size() / 2]);
    std::printf(
        "soak server buffer latency, highest\t%.0f ms\t150 ms\t%.2f\t<= 1.00; the sink "
        "input's own, as pactl shows it\n",
        bufferMs, bufferMs / 150);
    return 0;
}
