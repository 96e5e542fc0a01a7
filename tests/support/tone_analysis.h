#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

// Measurements on recorded sound: interleaved stereo float samples.

// One channel of interleaved stereo.
inline std::vector<float> channelOf(std::span<const float> stereo, int channel) {
    std::vector<float> samples;
    for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2) {
        samples.push_back(stereo[i]);
    }
    return samples;
}

// The first sample index from which the sound is not silent, or size() when it never starts.
inline std::size_t soundStart(std::span<const float> samples, float threshold = 1e-3f) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            return i;
        }
    }
    return samples.size();
}

// A sine of a known frequency fitted by least squares (a one-bin DFT over a whole number of
// periods is the same fit): its amplitude, and the power of everything that is not it.
struct ToneFit {
    double amplitude = 0;
    double residualPower = 0;
    double snrDb() const {
        return 10 * std::log10((amplitude * amplitude / 2) / std::max(residualPower, 1e-30));
    }
};

inline ToneFit fitTone(std::span<const float> samples, double hz, double rate) {
    // Use whole periods only, so that sine and cosine are orthogonal over the stretch.
    double period = rate / hz;
    std::size_t periods = static_cast<std::size_t>(static_cast<double>(samples.size()) / period);
    std::size_t n = static_cast<std::size_t>(static_cast<double>(periods) * period);
    ToneFit fit;
    if (n == 0) {
        return fit;
    }
    double c = 0, s = 0, mean = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        c += samples[i] * std::cos(phase);
        s += samples[i] * std::sin(phase);
        mean += samples[i];
    }
    c *= 2.0 / static_cast<double>(n);
    s *= 2.0 / static_cast<double>(n);
    mean /= static_cast<double>(n);
    double residual = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        double error = samples[i] - mean - c * std::cos(phase) - s * std::sin(phase);
        residual += error * error;
    }
    fit.amplitude = std::hypot(c, s);
    fit.residualPower = residual / static_cast<double>(n);
    return fit;
}

// How many stretches of `blockSamples` break a tone that should run steadily all along: the tone
// is weaker there (a gap) or something else is loud beside it (a jump in its phase, a click).
inline std::size_t damagedBlocks(std::span<const float> samples, double hz, double rate,
                                 double expectedAmplitude, std::size_t blockSamples) {
    std::size_t damaged = 0;
    for (std::size_t start = 0; start + blockSamples <= samples.size(); start += blockSamples) {
        ToneFit fit = fitTone(samples.subspan(start, blockSamples), hz, rate);
        if (fit.amplitude < 0.7 * expectedAmplitude || fit.snrDb() < 20) {
            ++damaged;
        }
    }
    return damaged;
}

// How many stretches of `blockSamples` lack a tone that should run all along: gaps in the sound.
inline std::size_t gapBlocks(std::span<const float> samples, double hz, double rate,
                             double expectedAmplitude, std::size_t blockSamples) {
    std::size_t gaps = 0;
    for (std::size_t start = 0; start + blockSamples <= samples.size(); start += blockSamples) {
        gaps += fitTone(samples.subspan(start, blockSamples), hz, rate).amplitude <
                0.7 * expectedAmplitude;
    }
    return gaps;
}
