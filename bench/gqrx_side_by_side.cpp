// kxtune and gqrx heard side by side: the same synthetic stereo station, whose left channel
// carries a steady tone, from the same SoapySDR stick (the tests' module), each program in turn
// for a minute at a time under its own Xvfb, its own PulseAudio server with a null sink and a
// fresh home, heard from the sink's monitor. For each: stretches of 20 ms or more without the
// tone, the tone's SNR and pitch, the server's latency for the stream, CPU, memory and threads.
// Prints rows for bench/run-all (name, kxtune's figure, gqrx's, ratio, note, separated by tabs)
// and each gap on stderr. When gqrx is missing or does not get as far as playing, it prints a row
// "skipped" with the reason and exits with status 3.
//   gqrx_side_by_side KXTUNE SOAPY_MODULE_DIR [MINUTES_EACH] [SECONDS_A_TURN]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "listening_slot.h"
#include "side_by_side_players.h"
#include "stop_request.h"
#include "support/temporary_directory.h"
#include "x_server.h"

namespace {

constexpr double STATION_HZ = 87.5e6;
constexpr double TONE_HZ = 500;
// kxtune's preferred rate, the only one the stick offers, so both read the very same samples.
constexpr double SAMPLE_RATE = 1.024e6;
constexpr char SINK[] = "side_by_side";
constexpr int SKIPPED = 3;

// gqrx first, so that a gqrx that cannot play is found before a turn of kxtune is spent.
enum Player { GQRX, KXTUNE };
constexpr const char* NAMES[] = {"gqrx", "kxtune"};

// Everything one program gave over all its turns.
struct Heard {
    std::vector<SlotFigures> turns;

    // What `collect` gathers from every turn, sorted.
    template <typename Collect>
    std::vector<double> each(Collect collect) const {
        std::vector<double> values;
        for (const SlotFigures& turn : turns) {
            collect(turn, values);
        }
        std::sort(values.begin(), values.end());
        return values;
    }
    double seconds() const {
        return std::accumulate(turns.begin(), turns.end(), 0.0,
                               [](double sum, const SlotFigures& t) { return sum + t.seconds; });
    }
};

double median(const std::vector<double>& sorted) {
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}
double highest(const std::vector<double>& sorted) {
    return sorted.empty() ? 0 : sorted.back();
}
double lowest(const std::vector<double>& sorted) {
    return sorted.empty() ? 0 : sorted.front();
}
double mean(const std::vector<double>& values) {
    return values.empty() ? 0
                          : std::accumulate(values.begin(), values.end(), 0.0) /
                                static_cast<double>(values.size());
}
std::string ratio(double figure, double reference) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", figure / reference);
    return reference > 0 ? text : "-";
}

// One turn of one program in a world of its own; false when it could not be heard, with `why`
// in a line and `details` from what the program showed.
bool takeTurn(Player player, const std::string& kxtune, const StickSetup& stick, double seconds,
              SlotFigures& figures, std::string& why, std::string& details) {
    TemporaryDirectory home;
    PulseServer server({SINK});
    XServer x;
    if (x.display.empty()) {
        why = "Xvfb did not start";
        return false;
    }
    std::filesystem::path runtime = home.path() / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("DISPLAY", x.display.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    auto program = player == KXTUNE ? startKxtune(kxtune, stick, home.path(), why)
                                    : startGqrx(stick, home.path(), why);
    if (why.empty() && !listenTo(*program, server, SINK, TONE_HZ, seconds, figures, why)) {
        why = std::string(NAMES[player]) + " " + why;
    }
    if (!why.empty()) {
        if (program->started() && !stopRequested) {
            details = "windows " + windowTitles() + "; the end of its output: " +
                      endOfOutput(home.path() / (std::string(NAMES[player]) + ".log"));
        }
        return false;
    }
    for (const ToneWatch::Gap& gap : figures.gaps) {
        std::fprintf(stderr, "%s: %s\n", NAMES[player], describe(gap).c_str());
    }
    return true;
}

// A row of the highest each program reached of what `collect` gathers.
template <typename Collect>
void printHighest(const char* name, int decimals, const char* unit, const Heard& kx,
                  const Heard& gq, Collect collect, const char* note) {
    double figure = highest(kx.each(collect)), reference = highest(gq.each(collect));
    std::printf("vs-gqrx %s\t%.*f%s\t%.*f%s\t%s\t%s\n", name, decimals, figure, unit, decimals,
                reference, unit, ratio(figure, reference).c_str(), note);
}

void printRows(const Heard& kx, const Heard& gq, double secondsEach) {
    auto gaps = [](const SlotFigures& t, std::vector<double>& v) {
        for (const ToneWatch::Gap& gap : t.gaps) {
            v.push_back(gap.seconds * 1e3);
        }
    };
    auto snr = [](const SlotFigures& t, std::vector<double>& v) {
        v.insert(v.end(), t.snrDb.begin(), t.snrDb.end());
    };
    auto pitchOff = [](const SlotFigures& t, std::vector<double>& v) {
        for (double ppm : t.pitchPpm) {
            v.push_back(std::fabs(ppm));
        }
    };
    auto buffer = [](const SlotFigures& t, std::vector<double>& v) {
        for (const StreamLatency& l : t.latencies) {
            v.push_back(l.bufferMs);
        }
    };
    auto sink = [](const SlotFigures& t, std::vector<double>& v) {
        for (const StreamLatency& l : t.latencies) {
            v.push_back(l.sinkMs);
        }
    };
    auto cpu = [](const Heard& h) {
        double cpuSeconds = 0;
        for (const SlotFigures& t : h.turns) {
            cpuSeconds += t.cpuSeconds;
        }
        return cpuSeconds / h.seconds();
    };
    auto of = [](auto field) {
        return [field](const SlotFigures& t, std::vector<double>& v) { v.push_back(field(t)); };
    };
    auto peak = of([](const SlotFigures& t) { return t.usage.peakRssMiB; });
    auto anonymous = of([](const SlotFigures& t) { return t.usage.anonymousMiB; });
    auto threads = of([](const SlotFigures& t) { return double(t.usage.threads); });
    auto load = of([](const SlotFigures& t) { return t.load; });

    auto [kxGaps, gqGaps] = std::pair(kx.each(gaps), gq.each(gaps));
    std::printf(
        "vs-gqrx gaps of 20 ms or more\t%zu\t%zu\t-\tover %.0f s each; longest %.0f / "
        "%.0f ms\n",
        kxGaps.size(), gqGaps.size(), secondsEach, highest(kxGaps), highest(gqGaps));
    auto [kxSnr, gqSnr] = std::pair(kx.each(snr), gq.each(snr));
    std::printf(
        "vs-gqrx tone SNR, median second\t%.1f dB\t%.1f dB\t-\tworst second %.1f / "
        "%.1f dB; the left's %.0f Hz against all else\n",
        median(kxSnr), median(gqSnr), lowest(kxSnr), lowest(gqSnr), TONE_HZ);
    auto [kxPitch, gqPitch] = std::pair(kx.each(pitchOff), gq.each(pitchOff));
    std::printf(
        "vs-gqrx tone pitch, furthest off\t%.0f ppm\t%.0f ppm\t-\tmedian %.0f / %.0f ppm; "
        "the stick's clock is the sink's, so this is the player's own\n",
        highest(kxPitch), highest(gqPitch), median(kxPitch), median(gqPitch));
    auto [kxBuffer, gqBuffer] = std::pair(kx.each(buffer), gq.each(buffer));
    auto [kxSink, gqSink] = std::pair(kx.each(sink), gq.each(sink));
    std::printf(
        "vs-gqrx server buffer latency, median\t%.0f ms\t%.0f ms\t%s\thighest %.0f / %.0f "
        "ms; then the sink's, median %.0f / %.0f ms\n",
        median(kxBuffer), median(gqBuffer), ratio(median(kxBuffer), median(gqBuffer)).c_str(),
        highest(kxBuffer), highest(gqBuffer), median(kxSink), median(gqSink));
    std::printf("vs-gqrx CPU per s\t%.3f s/s\t%.3f s/s\t%s\twhile heard, window on Xvfb\n", cpu(kx),
                cpu(gq), ratio(cpu(kx), cpu(gq)).c_str());
    printHighest("peak RSS", 1, " MiB", kx, gq, peak, "VmHWM, highest of its turns");
    printHighest("anonymous memory", 1, " MiB", kx, gq, anonymous,
                 "RssAnon at the end of a turn, highest");
    printHighest("threads", 0, "", kx, gq, threads, "at the end of a turn, highest");
    std::printf(
        "vs-gqrx machine load\t%.2f\t%.2f\t-\t1-minute load average at the end of a turn, "
        "mean; %u threads usable\n",
        mean(kx.each(load)), mean(gq.each(load)), std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: gqrx_side_by_side KXTUNE SOAPY_MODULE_DIR [MINUTES_EACH] "
                     "[SECONDS_A_TURN]\n");
        return 2;
    }
    std::string kxtune = argv[1];
    double minutes = argc > 3 ? std::atof(argv[3]) : 2;
    double turnSeconds = argc > 4 ? std::atof(argv[4]) : 60;
    if (!(minutes > 0) || !(turnSeconds >= 5)) {
        std::fprintf(stderr,
                     "gqrx_side_by_side: MINUTES_EACH must be above 0 and SECONDS_A_TURN "
                     "at least 5\n");
        return 2;
    }
    stopOnSignals();
    setenv("SOAPY_SDR_PLUGIN_PATH", argv[2], 1);
    // Only the tests' module: no other stick's is searched or loaded.
    setenv("SOAPY_SDR_ROOT", "/nonexistent", 1);
    StickSetup stick{
        "driver=kxtune_test,rates=" + std::to_string(long(SAMPLE_RATE)) + ",stations=87.50",
        STATION_HZ, SAMPLE_RATE, SINK};
    int turnsEach = std::max(1, static_cast<int>(minutes * 60 / turnSeconds + 0.5));
    Heard heard[2];
    for (int turn = 0; turn < 2 * turnsEach; ++turn) {
        auto player = static_cast<Player>(turn % 2);
        SlotFigures figures;
        std::string why, details;
        if (!takeTurn(player, kxtune, stick, turnSeconds, figures, why, details)) {
            std::fprintf(stderr, "gqrx_side_by_side: %s\n%s", why.c_str(),
                         details.empty() ? "" : (details + "\n").c_str());
            if (player == GQRX && !stopRequested) {
                std::printf("vs-gqrx\tskipped\t-\t-\t%s\n", why.c_str());
                return SKIPPED;
            }
            return 1;
        }
        heard[player].turns.push_back(figures);
    }
    printRows(heard[KXTUNE], heard[GQRX], turnsEach * turnSeconds);
    return 0;
}
