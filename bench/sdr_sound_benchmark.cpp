// What a listener hears from the virtual SDR: a stereo station played for a while into a private
// sound server, recorded from the sink and measured second by second (signal-to-noise ratio of
// each channel's tone, stereo separation), with the dropouts in the recording and the output's
// own counters. The stick's clock runs 100 ppm fast, as a typical one does.
// Prints rows for bench/run-all: name, figure, reference, ratio, note, separated by tabs.
//   sdr_sound_benchmark [SECONDS]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "receiver/station_list.h"
#include "process_cpu.h"
#include "sdr/sdr_receiver.h"
#include "sdr/virtual/synthetic_band.h"
#include "sdr/virtual_source.h"
#include "support/pulse_server.h"
#include "support/tone_analysis.h"

namespace {

constexpr double CLOCK_ERROR = 100e-6;
constexpr std::size_t STATION = 3;  // 99.10 MHz, stereo

// The tone near `hz` that fits best: a stick's clock that runs fast raises every pitch by as
// much until the output's rate factor takes it back, and a fit at the nominal frequency would
// count that as noise.
ToneFit bestToneNear(std::span<const float> samples, double hz) {
    double low = hz * (1 - 5e-4), high = hz * (1 + 5e-4);
    for (int step = 0; step < 40; ++step) {
        double a = low + (high - low) / 3, b = high - (high - low) / 3;
        if (fitTone(samples, a, PulseServer::RATE).amplitude <
            fitTone(samples, b, PulseServer::RATE).amplitude) {
            low = a;
        } else {
            high = b;
        }
    }
    return fitTone(samples, (low + high) / 2, PulseServer::RATE);
}

struct Second {
    double snrDb, separationDb;
};

// Both channels' worst over one second of recorded sound.
Second measure(std::span<const float> left, std::span<const float> right) {
    double leftHz = SyntheticBand::leftHzOf(STATION), rightHz = SyntheticBand::rightHzOf(STATION);
    ToneFit l = bestToneNear(left, leftHz), r = bestToneNear(right, rightHz);
    double leftApart = 20 * std::log10(l.amplitude / bestToneNear(right, leftHz).amplitude);
    double rightApart = 20 * std::log10(r.amplitude / bestToneNear(left, rightHz).amplitude);
    return {std::min(l.snrDb(), r.snrDb()), std::min(leftApart, rightApart)};
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    PulseServer server;
    std::vector<VirtualStation> stations = builtInStations();
    SdrReceiver receiver(
        std::make_unique<VirtualSource>(stations, VirtualSource::DEFAULT_RATE, "", CLOCK_ERROR),
        50e-6);
    if (std::string problem = receiver.open(); !problem.empty()) {
        std::fprintf(stderr, "sdr_sound_benchmark: %s\n", problem.c_str());
        return 1;
    }
    receiver.setVolume(3);
    receiver.tuneTo(static_cast<Frequency>(stations[STATION].kHz / 10));
    // A null sink renders its first two seconds in one block; from then on it runs as a card.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const AudioOutput& output = *receiver.audio();
    std::uint64_t underruns = output.underruns(), dropped = output.framesDropped();
    double cpuBefore = processCpuSeconds();
    SinkRecording recording(server);
    std::vector<float> sound = recording.samples(seconds + 2.0);
    double cpu = processCpuSeconds() - cpuBefore;
    double latency = output.latencySeconds();

    std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
    // The recorder joining the sink makes the server re-render its buffer once; measure from a
    // second after that.
    std::size_t start = soundStart(left) + PulseServer::RATE;
    std::size_t whole = left.size() > start ? (left.size() - start) / PulseServer::RATE : 0;
    whole = std::min<std::size_t>(whole, static_cast<std::size_t>(seconds));
    if (whole == 0) {
        std::fprintf(stderr, "sdr_sound_benchmark: nothing was recorded\n");
        return 1;
    }
    std::vector<Second> measured;
    for (std::size_t s = 0; s < whole; ++s) {
        std::size_t at = start + s * PulseServer::RATE;
        measured.push_back(measure(std::span(left).subspan(at, PulseServer::RATE),
                                   std::span(right).subspan(at, PulseServer::RATE)));
    }
    // The worst second and the median one.
    auto figures = [&](double Second::*figure) {
        std::vector<double> values;
        for (const Second& s : measured) {
            values.push_back(s.*figure);
        }
        std::sort(values.begin(), values.end());
        return std::pair(values.front(), values[values.size() / 2]);
    };
    auto [snr, snrMedian] = figures(&Second::snrDb);
    auto [separation, separationMedian] = figures(&Second::separationDb);
    std::size_t gaps = gapBlocks(std::span(left).subspan(start, whole * PulseServer::RATE),
                                 SyntheticBand::leftHzOf(STATION), PulseServer::RATE, 0.5,
                                 PulseServer::RATE / 50);

    std::printf("sdr sound SNR, worst second\t%.1f dB\t50 dB\t%.2f\t<= 1.00; median %.1f dB; "
                "either channel's tone against all else, over %zu s\n",
                snr, 50 / snr, snrMedian, whole);
    std::printf("sdr stereo separation, worst second\t%.1f dB\t40 dB\t%.2f\t<= 1.00; median "
                "%.1f dB\n",
                separation, 40 / separation, separationMedian);
    std::printf("sdr dropouts in the recording\t%zu\t0\t-\t20 ms stretches without the tone\n",
                gaps);
    std::printf("sdr output underruns, frames dropped\t%llu, %llu\t0, 0\t-\tthe output's counters\n",
                static_cast<unsigned long long>(output.underruns() - underruns),
                static_cast<unsigned long long>(output.framesDropped() - dropped));
    std::printf("sdr rate factor learnt\t%.6f\t%.6f\t-\tthe stick's clock %.0f ppm fast\n",
                output.producerRateFactor(), 1 / (1 + CLOCK_ERROR), CLOCK_ERROR * 1e6);
    std::printf("sdr ring + server latency at the end\t%.1f ms\t150 ms\t%.2f\t<= 1.00\n",
                latency * 1e3, latency / 0.150);
    std::printf("sdr CPU per minute of sound\t%.2f s\t-\t-\tcapture, demodulation and output; "
                "the synthetic band's generation included\n",
                cpu / (seconds + 2.0) * 60);
    return 0;
}
