#include "listening_slot.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "monitor_capture.h"
#include "stop_request.h"
#include "support/tone_analysis.h"

namespace {

constexpr auto PLAY_TIMEOUT = std::chrono::seconds(30);
// A null sink renders its first two seconds in one block, and players fade their sound in.
constexpr auto SETTLING = std::chrono::seconds(4);
constexpr double LATENCY_EVERY_SECONDS = 2;
// Far below any tone a player means to be heard, far above dither.
constexpr double LEAST_TONE_LEVEL = 1e-3;

bool waitFor(ProcessGroup& program, const PulseServer& server) {
    auto deadline = std::chrono::steady_clock::now() + PLAY_TIMEOUT;
    while (!stopRequested && program.running() && std::chrono::steady_clock::now() < deadline) {
        if (!server.pactl("list short sink-inputs").empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The tone's pitch as the watch last heard it, that of the second just ended unless it had a gap:
// a player that follows the stick's clock or the sink's moves it a little, and a fit at the
// nominal pitch would count that as noise.
double pitchHeard(const ToneWatch& watch, double nominal) {
    return watch.pitches().empty() ? nominal : watch.pitches().back().hz;
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool listenTo(ProcessGroup& program, const PulseServer& server, const std::string& sink, double hz,
              double seconds, SlotFigures& figures, std::string& why) {
    if (!waitFor(program, server)) {
        why =
            program.running() ? "did not play within 30 s" : program.ended() + " before it played";
        return false;
    }
    std::this_thread::sleep_for(SETTLING);
    MonitorCapture capture(sink, "side_by_side");
    if (!capture.error().empty()) {
        why = "could not be heard: " + capture.error();
        return false;
    }
    // The watch learns the tone's level in its first second, which the figures leave out.
    ToneWatch watch(PulseServer::RATE, hz);
    std::vector<float> second;
    second.reserve(PulseServer::RATE);
    double nextLatency = 1;
    ProcessUsage before = processUsage(program.leader());
    auto start = std::chrono::steady_clock::now();
    while (watch.seconds() < seconds + 1 && !stopRequested) {
        std::span<const float> left = capture.nextLeft();
        if (left.empty()) {
            why = "could not be heard: " + capture.error();
            return false;
        }
        watch.add(left);
        second.insert(second.end(), left.begin(), left.end());
        if (second.size() >= PulseServer::RATE) {
            if (watch.seconds() > 1.5) {
                double pitch = pitchHeard(watch, hz);
                figures.snrDb.push_back(fitTone(second, pitch, PulseServer::RATE).snrDb());
            }
            second.clear();
        }
        if (watch.seconds() >= nextLatency) {
            figures.latencies.push_back(streamLatency(server));
            nextLatency += LATENCY_EVERY_SECONDS;
        }
    }
    if (stopRequested) {
        why = "interrupted";
        return false;
    }
    figures.usage = processUsage(program.leader());
    figures.seconds = since(start);
    figures.cpuSeconds = figures.usage.cpuSeconds - before.cpuSeconds;
    figures.load = loadAverage();
    figures.gaps = watch.gaps();
    for (const ToneWatch::Pitch& pitch : watch.pitches()) {
        figures.pitchPpm.push_back((pitch.hz / hz - 1) * 1e6);
    }
    if (!program.running()) {
        why = program.ended() + " while it was heard";
        return false;
    }
    if (watch.level() < LEAST_TONE_LEVEL) {
        why = "played no tone of " + std::to_string(static_cast<int>(hz)) + " Hz";
        return false;
    }
    return true;
}
