// The reception conditions as I/Q recordings, and kxtune's demodulator run on them, for
// bench/gnuradio_side_by_side to set against another receiver.
//   fm_recordings record DIR       DIR/NAME.cf32 (complex float32) and DIR/conditions.tsv:
//                                  name, rate, offset of the wanted station, tone Hz, separation
//   fm_recordings demodulate DIR   DIR/NAME.kxtune.f32 (stereo float32 at 48 kHz, interleaved);
//                                  prints name and CPU seconds per second of signal

#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fm_conditions.h"
#include "process_cpu.h"
#include "sdr/dsp/fm_demodulator.h"
#include "sdr/virtual/synthetic_band.h"

namespace {

constexpr double OUTPUT_RATE = 48000;
constexpr int BLOCKS_PER_SECOND = 200;  // 5 ms, as the receiver hands them to the DSP

std::size_t blockOf(double rate) {
    return static_cast<std::size_t>(rate / BLOCKS_PER_SECOND);
}

bool record(const std::string& dir) {
    std::ofstream list(dir + "/conditions.tsv");
    for (const FmCondition& c : fmConditions()) {
        SyntheticBand band(c.stations, c.rate, c.cnrDb);
        band.tune(WANTED_MHZ * 1e6 - c.rate / 4);
        std::ofstream out(dir + "/" + c.name + ".cf32", std::ios::binary);
        std::vector<std::complex<float>> iq(blockOf(c.rate));
        for (int i = 0; i < RECORDING_SECONDS * BLOCKS_PER_SECOND; ++i) {
            band.generate(iq);
            out.write(reinterpret_cast<const char*>(iq.data()),
                      static_cast<std::streamsize>(iq.size() * sizeof iq[0]));
        }
        list << c.name << '\t' << c.rate << '\t' << c.rate / 4 << '\t' << c.toneHz << '\t'
             << (c.separation ? 1 : 0) << '\n';
        if (!out) {
            return false;
        }
    }
    return static_cast<bool>(list);
}

// Reading the file is timed with the demodulator, as a file source is in the other receiver.
bool demodulate(const std::string& dir) {
    for (const FmCondition& c : fmConditions()) {
        std::ifstream in(dir + "/" + c.name + ".cf32", std::ios::binary);
        std::ofstream out(dir + "/" + c.name + ".kxtune.f32", std::ios::binary);
        std::vector<std::complex<float>> iq(blockOf(c.rate));
        auto bytes = static_cast<std::streamsize>(iq.size() * sizeof iq[0]);
        FmDemodulator demodulator({c.rate, 50e-6, OUTPUT_RATE, iq.size()});
        double start = processCpuSeconds();
        int blocks = 0;
        while (in.read(reinterpret_cast<char*>(iq.data()), bytes)) {
            std::span<const float> sound = demodulator.execute(iq);
            out.write(reinterpret_cast<const char*>(sound.data()),
                      static_cast<std::streamsize>(sound.size_bytes()));
            ++blocks;
        }
        double cpu = processCpuSeconds() - start;
        if (blocks == 0 || !out) {
            std::fprintf(stderr, "fm_recordings: cannot demodulate %s\n", c.name.c_str());
            return false;
        }
        std::printf("%s\t%.5f\n", c.name.c_str(),
                    cpu / (static_cast<double>(blocks) / BLOCKS_PER_SECOND));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc == 3 ? argv[1] : "";
    if (command == "record") {
        return record(argv[2]) ? 0 : 1;
    }
    if (command == "demodulate") {
        return demodulate(argv[2]) ? 0 : 1;
    }
    std::fputs("usage: fm_recordings record|demodulate DIR\n", stderr);
    return 2;
}
