// The real kxtune on the virtual SDR, played into the null sink of a private sound server for a
// long while, optionally beside busy processes, and heard from the sink's monitor: every stretch
// of 20 ms or more without the station's tone, and the tone's pitch second by second. The stick's
// clock and the sink's are the same clock here, so any change of pitch is the program's own.
// Prints rows for bench/run-all (name, figure, reference, ratio, note, separated by tabs), and
// each gap on stderr.
//   sound_soak KXTUNE SECONDS [BUSY_PROCESSES]

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/pulse_server.h"
#include "support/temporary_directory.h"
#include "tone_watch.h"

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

// Xvfb on a display number of its own choosing, which it writes to a pipe once it listens.
struct XServer {
    std::unique_ptr<ChildProcess> process;
    std::string display;

    XServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        process = std::make_unique<ChildProcess>(std::vector<std::string>{
            "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
            "-nolisten", "tcp", "-noreset"});
        close(fds[1]);
        char number[16] = {};
        ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (got > 0) {
            display = ":" + std::string(number, std::strcspn(number, "\n"));
        }
    }
};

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

// The server's view of kxtune's stream: "Buffer Latency" of its sink input, in ms.
double serverBufferMs(const PulseServer& server) {
    std::smatch match;
    std::string listing = server.pactl("list sink-inputs");
    static const std::regex latency("Buffer Latency: ([0-9]+) usec");
    return std::regex_search(listing, match, latency) ? std::stod(match[1]) / 1000 : -1;
}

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

    pa_sample_spec format{PA_SAMPLE_FLOAT32LE, PulseServer::RATE, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = PulseServer::RATE / 50 * 2 * sizeof(float);
    int error = 0;
    std::string monitor = std::string(SINK) + ".monitor";
    pa_simple* capture = pa_simple_new(nullptr, "sound_soak", PA_STREAM_RECORD, monitor.c_str(),
                                       "soak", &format, nullptr, &attributes, &error);
    if (capture == nullptr) {
        std::fprintf(stderr, "sound_soak: no capture: %s\n", pa_strerror(error));
        return 1;
    }
    ToneWatch watch(PulseServer::RATE, TONE_HZ);
    std::vector<float> piece(PulseServer::RATE / 50 * 2), left(PulseServer::RATE / 50);
    double bufferMs = 0;
    int reportedSecond = 0;
    while (watch.seconds() < seconds + 1.0) {
        if (pa_simple_read(capture, piece.data(), piece.size() * sizeof(float), &error) < 0) {
            std::fprintf(stderr, "sound_soak: capture failed: %s\n", pa_strerror(error));
            return 1;
        }
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = piece[2 * i];
        }
        std::size_t gapsBefore = watch.gaps().size(), pitchesBefore = watch.pitches().size();
        watch.add(left);
        for (std::size_t i = gapsBefore; i < watch.gaps().size(); ++i) {
            const ToneWatch::Gap& gap = watch.gaps()[i];
            std::fprintf(stderr, "gap at %.3f s: %.1f ms%s\n", gap.at, gap.seconds * 1e3,
                         gap.silent ? ", exact zeros" : "");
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
    pa_simple_free(capture);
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
    std::printf("soak gaps of 20 ms or more\t%zu\t0\t-\tover %d s beside %d busy processes; "
                "longest %.0f ms, %zu of exact zeros\n",
                gaps.size(), seconds, busyCount, longest * 1e3, silent);
    std::printf("soak pitch, worst second\t%.0f ppm\t100 ppm\t%.2f\t<= 1.00; %lld of %zu seconds "
                "beyond 100 ppm; median %.1f ppm\n",
                worst, worst / 100, static_cast<long long>(beyond), deviations.size(),
                deviations.empty() ? 0.0 : deviations[deviations.size() / 2]);
    std::printf("soak server buffer latency, highest\t%.0f ms\t150 ms\t%.2f\t<= 1.00; the sink "
                "input's own, as pactl shows it\n",
                bufferMs, bufferMs / 150);
    return 0;
}
