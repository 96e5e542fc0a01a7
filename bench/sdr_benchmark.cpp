// What the SDR receiver costs: CPU time and heap allocations of the whole demodulator per second
// of signal, and how long sound takes from a tune and from the antenna to the sink.

#include <benchmark/benchmark.h>

#include <chrono>
#include <complex>
#include <cstdio>
#include <thread>
#include <vector>

#include "heap_allocations.h"
#include "receiver/station_list.h"
#include "run_benchmarks.h"
#include "sdr/dsp/fm_demodulator.h"
#include "sdr/dsp/fm_discriminator.h"
#include "sdr/dsp/signal_quality.h"
#include "sdr/dsp/stereo_decoder.h"
#include "sdr/sdr_receiver.h"
#include "sdr/virtual/synthetic_band.h"
#include "sdr/virtual_source.h"
#include "support/pulse_server.h"

namespace {

constexpr double BLOCK_SECONDS = 0.005;  // what the receiver hands the DSP at a time
constexpr int BLOCKS_PER_SECOND = 200;

// One second of the built-in band around 99.10 MHz at `rate`, demodulated over and over: each
// iteration is one second of signal, so its CPU time is CPU seconds per second of signal.
void wholeChain(benchmark::State& state) {
    double rate = static_cast<double>(state.range(0)) * 1e3;
    std::size_t block = static_cast<std::size_t>(rate * BLOCK_SECONDS);
    SyntheticBand band(SyntheticBand::stationsFor(builtInStations()), rate);
    band.tune(99.1e6 - rate / 4);
    std::vector<std::vector<std::complex<float>>> second(BLOCKS_PER_SECOND,
                                                         std::vector<std::complex<float>>(block));
    for (auto& piece : second) {
        band.generate(piece);
    }
    FmDemodulator demodulator({rate, 50e-6, 48000, block});
    for (auto& piece : second) {  // past the start: pilot locked, RDS in sync
        demodulator.execute(piece);
    }
    std::uint64_t allocations = allocationsSoFar();
    for (auto _ : state) {
        for (auto& piece : second) {
            benchmark::DoNotOptimize(demodulator.execute(piece).data());
        }
    }
    state.counters["allocs_per_s"] = benchmark::Counter(
        static_cast<double>(allocationsSoFar() - allocations), benchmark::Counter::kAvgIterations);
    if (!demodulator.stereo() || demodulator.rds().stationName().empty()) {
        state.SkipWithError("the demodulator did not receive the station");
    }
}

// The chain's blocks one by one on the same second at 2.4 MS/s, each fed what it gets in the
// chain: where the time goes. CPU seconds per second of signal.
void blocks(benchmark::State& state) {
    constexpr double RATE = 2.4e6;
    std::size_t block = static_cast<std::size_t>(RATE * BLOCK_SECONDS);
    SyntheticBand band(SyntheticBand::stationsFor(builtInStations()), RATE);
    band.tune(99.1e6 - RATE / 4);
    std::vector<std::complex<float>> iq(block * BLOCKS_PER_SECOND);
    band.generate(iq);
    ChannelFilter channel(RATE, block);
    double mpxRate = channel.outputRate();
    std::vector<std::complex<float>> filtered(channel.outputRoom(iq.size()));
    std::size_t filteredCount = 0;
    for (std::size_t i = 0; i < iq.size(); i += block) {
        filteredCount += channel.execute(std::span(iq).subspan(i, block),
                                         std::span(filtered).subspan(filteredCount));
    }
    std::size_t mpxBlock = filteredCount / BLOCKS_PER_SECOND;
    std::vector<float> mpx(filteredCount);
    FmDiscriminator discriminator(mpxRate);
    discriminator.execute(std::span(filtered).first(filteredCount), mpx);
    StereoDecoder stereo(mpxRate, 50e-6, mpxBlock, 1);
    RdsDemodulator rds(mpxRate, mpxBlock);
    SignalQuality quality(mpxRate);
    std::vector<std::complex<float>> audio(StereoDecoder::outputRoom(mpxBlock));
    std::vector<std::uint8_t> bits(rds.bitsRoom(mpxBlock));
    AudioResampler resampler(48000 / stereo.audioRate(), audio.size(), 1.01);
    std::vector<std::complex<float>> sound(resampler.outputRoom(audio.size()));
    for (auto _ : state) {
        for (std::size_t b = 0; b < BLOCKS_PER_SECOND; ++b) {
            std::span<const std::complex<float>> c(filtered.data() + b * mpxBlock, mpxBlock);
            std::span<const float> m(mpx.data() + b * mpxBlock, mpxBlock);
            switch (state.range(0)) {
                case 0:
                    channel.execute(std::span(iq).subspan(b * block, block), filtered);
                    break;
                case 1:
                    quality.execute(c, 0);
                    break;
                case 2:
                    discriminator.execute(c, std::span(mpx).subspan(b * mpxBlock, mpxBlock));
                    break;
                case 3:
                    stereo.execute(m, 1, audio);
                    break;
                case 4:
                    rds.execute(m, bits);
                    break;
                default:
                    resampler.execute(std::span(audio).first(mpxBlock / StereoDecoder::DECIMATION),
                                      sound);
            }
        }
    }
}

// The virtual SDR playing into a private sound server: from a tune to the first sound of the new
// station at the sink, and from I/Q to the sink. Each is the sum of measured parts: the time
// until the demodulator reports the station (from then on it fades the sound in), what the sound
// output holds back before it plays again (its cushion), and the latency of ring and server.
void tuneToSound(benchmark::State& state) {
    PulseServer server;
    std::vector<VirtualStation> stations = builtInStations();
    SdrReceiver receiver(std::make_unique<VirtualSource>(stations), 50e-6);
    if (!receiver.open().empty()) {
        state.SkipWithError("no sound server");
        return;
    }
    // A null sink renders its first two seconds in one block before it follows the stream's
    // latency; what a real output does from the start is measured after that.
    receiver.tuneTo(static_cast<Frequency>(stations[0].kHz / 10));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double statusSeconds = 0, latency = 0, ring = 0;
    for (auto _ : state) {
        receiver.tuneTo(9000);  // an empty channel
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto start = std::chrono::steady_clock::now();
        receiver.tuneTo(static_cast<Frequency>(stations[0].kHz / 10));
        while (receiver.readStatus() & STATUS_NO_SIGNAL) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        statusSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        latency += receiver.audio()->latencySeconds();
        ring +=
            static_cast<double>(receiver.audio()->framesQueued()) / receiver.audio()->sampleRate();
    }
    double n = static_cast<double>(state.iterations());
    constexpr double CUSHION = AudioOutput::CUSHION_MS / 1000.0;
    state.counters["status_ms"] = 1e3 * statusSeconds / n;
    state.counters["output_latency_ms"] = 1e3 * latency / n;
    state.counters["ring_ms"] = 1e3 * ring / n;
    state.counters["tune_to_sound_ms"] = 1e3 * (statusSeconds / n + CUSHION + latency / n);
    // A sample waits up to one block to be read, passes the filters (about 1 ms), then the
    // output's ring and the server.
    state.counters["iq_to_sink_ms"] = 1e3 * (BLOCK_SECONDS + 0.001 + latency / n);
}

BENCHMARK(wholeChain)
    ->Name("sdr/chain/2.4MS/s")
    ->Arg(2400)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(3);
BENCHMARK(wholeChain)
    ->Name("sdr/chain/1.024MS/s")
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(3);
BENCHMARK(blocks)
    ->Name("sdr/block")
    ->ArgName("channel|quality|discriminator|stereo|rds|resampler")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(1);
BENCHMARK(tuneToSound)
    ->Name("sdr/tune-to-sound")
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!allocationCountingWorks()) {
        std::fputs("sdr_benchmark: the counting allocators are not in use\n", stderr);
        return 1;
    }
    return runBenchmarks(argc, argv);
}
