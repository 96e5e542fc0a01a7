// The demodulator's blocks alone, on generated signals.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "sdr/dsp/audio_resampler.h"
#include "sdr/dsp/broadcast_fm.h"
#include "sdr/dsp/channel_filter.h"
#include "sdr/dsp/fast_atan2.h"
#include "sdr/dsp/fm_discriminator.h"
#include "sdr/dsp/pilot_pll.h"
#include "sdr/dsp/signal_quality.h"
#include "sdr/dsp/stereo_decoder.h"
#include "support/tone_analysis.h"

namespace {

constexpr double PI = std::numbers::pi;
// The multiplex rate the channel filter gives at 2.4 MS/s.
constexpr double MPX_RATE = 400e3;

// A negative frequency turns the other way, which is how the tests below place a signal under the
// centre.
std::vector<std::complex<float>> complexTone(double hz, double rate, std::size_t count,
                                             float amplitude = 1) {
    std::vector<std::complex<float>> tone(count);
    for (std::size_t i = 0; i < count; ++i) {
        tone[i] = std::polar(amplitude, static_cast<float>(2 * PI * hz * i / rate));
    }
    return tone;
}

// Mean power in dB relative to amplitude 1: a tone of amplitude 1 gives 0 dB, one of 0.01 gives
// -40 dB. The span must not be empty, as the sum is divided by its size.
double powerDb(std::span<const std::complex<float>> samples) {
    double sum = 0;
    for (auto x : samples) {
        sum += std::norm(x);
    }
    return 10 * std::log10(sum / samples.size());
}

TEST(ChannelFilter, KeepsTheChannelAndDropsTheNeighboursAtEachWidth) {
    using Width = ChannelFilter::Width;
    // The stopband rows set -200 dB as their lower limit, far below the -50 dB that matters. It
    // still catches an output of pure zeros, whose logarithm is minus infinity.
    const struct {
        Width width;
        double offsetFromStationHz;
        double lowestDb, highestDb;
    } cases[] = {
        {Width::Standard, 0, -0.2, 0.2},       {Width::Standard, 60e3, -0.2, 0.2},
        {Width::Standard, -90e3, -0.5, 0.2},   {Width::Standard, 140e3, -200, -50},
        {Width::Standard, -150e3, -200, -50},  {Width::Standard, -250e3, -200, -50},
        {Width::Standard, 300e3, -200, -50},   {Width::Standard, 400e3, -200, -50},
        {Width::Narrow, 60e3, -0.2, 0.2},      {Width::Narrow, -70e3, -0.5, 0.2},
        {Width::Narrow, 110e3, -200, -50},     {Width::Narrow, -300e3, -200, -50},
        {Width::Wide, 0, -0.2, 0.2},           {Width::Wide, -110e3, -0.5, 0.2},
        {Width::Wide, 160e3, -200, -50},       {Width::Wide, -250e3, -200, -50},
        {Width::Wide, 400e3, -200, -50},
    };
    for (double rate : {1.024e6, 2.4e6}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(rate);
            SCOPED_TRACE(static_cast<int>(c.width));
            SCOPED_TRACE(c.offsetFromStationHz);
            std::size_t block = static_cast<std::size_t>(rate / 100);
            ChannelFilter filter(rate, block);
            std::vector<std::complex<float>> out(filter.outputRoom(block));
            // The filter takes the station at a quarter of the sample rate, 600 kHz at 2.4 MS/s,
            // so the offsets count from there. At 1.024 MS/s the +400 kHz tone would lie at 656
            // kHz, beyond half the rate, and folds to -368 kHz, still outside the channel.
            std::vector<std::complex<float>> in =
                complexTone(rate / 4 + c.offsetFromStationHz, rate, 5 * block);
            double db = 0;
            for (int i = 0; i < 5; ++i) {
                // Changed in the middle of the stream, as the receiver does.
                if (i == 1) {
                    // Block 0 runs at the width the filter starts with and the four after it at
                    // the case's width, so the change has to work with samples already in the
                    // filter.
                    filter.setWidth(c.width);
                }
                std::size_t n = filter.execute(std::span(in).subspan(i * block, block), out);
                // 24000 samples in at 2.4 MS/s should give about 4000 out at 400 kHz. The margin
                // of 2 allows for blocks that do not divide evenly by the rate reduction.
                EXPECT_NEAR(static_cast<double>(n), block * filter.outputRate() / rate, 2);
                // Each pass overwrites the last, so the limits below judge the second half of the
                // fifth block, well after the width change has died away.
                db = powerDb(std::span(out).first(n).subspan(n / 2));
            }
            EXPECT_GE(db, c.lowestDb);
            EXPECT_LE(db, c.highestDb);
        }
    }
}

TEST(FastAtan2, AgreesWithTheLibraryAllRoundTheCircle) {
    // Steps of 0.18 degrees from -180 to +180 degrees cover all four quadrants and both sides of
    // the jump at the negative x axis. The three radii show that the result does not depend on the
    // vector's length.
    for (int i = -1000; i <= 1000; ++i) {
        double angle = PI * i / 1000;
        for (float radius : {1e-6f, 0.3f, 1000.0f}) {
            float y = radius * static_cast<float>(std::sin(angle));
            float x = radius * static_cast<float>(std::cos(angle));
            ASSERT_NEAR(fastAtan2(y, x), std::atan2(y, x), 2e-5) << angle;
        }
    }
    // The origin has no angle, and a plain y / x would give NaN there, which would then spread
    // through the demodulated signal.
    EXPECT_EQ(fastAtan2(0, 0), 0);
}

TEST(FmDiscriminator, GivesTheFrequencyAsAShareOfTheFullDeviation) {
    FmDiscriminator discriminator(MPX_RATE);
    for (double hz : {0.0, 15e3, -37.5e3, 75e3}) {
        std::vector<std::complex<float>> in = complexTone(hz, MPX_RATE, 1000, 0.01f);
        std::vector<float> out(in.size());
        discriminator.execute(in, out);
        // The discriminator carries over from one frequency to the next, so output 0 is measured
        // against the last sample of the previous tone and is left out.
        for (std::size_t i = 1; i < out.size(); ++i) {
            ASSERT_NEAR(out[i], hz / MAX_DEVIATION_HZ, 3e-4) << hz;
        }
    }
    EXPECT_NEAR(discriminator.responseAt(0), 1, 1e-12);
    // Taking the phase step between two samples averages the frequency over that interval, which
    // weakens high frequencies by sin(x)/x with x = pi f / rate. At 38 kHz and 400 kHz x is 0.298,
    // giving 0.985.
    EXPECT_NEAR(discriminator.responseAt(STEREO_SUBCARRIER_HZ), 0.985, 0.001);
}

TEST(FmDiscriminator, RecoversAModulatingTone) {
    FmDiscriminator discriminator(MPX_RATE);
    std::size_t n = static_cast<std::size_t>(MPX_RATE / 10);
    std::vector<std::complex<float>> in(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double mpx = 0.6 * std::sin(2 * PI * 1000 * i / MPX_RATE);
        // Frequency is the rate of change of phase, so the message is summed up sample by sample.
        // A value of 1 would advance the phase by the full deviation's step.
        phase += 2 * PI * MAX_DEVIATION_HZ * mpx / MPX_RATE;
        in[i] = std::polar(0.5f, static_cast<float>(phase));
    }
    std::vector<float> out(n);
    discriminator.execute(in, out);
    // The first output has no earlier sample of this signal to compare with and would spoil the
    // fit.
    ToneFit fit = fitTone(std::span(out).subspan(1), 1000, MPX_RATE);
    EXPECT_NEAR(fit.amplitude, 0.6, 0.001);
    EXPECT_GT(fit.snrDb(), 80);
}

// A multiplex signal: tones on L and R, and a pilot of the given level and phase.
std::vector<float> multiplex(std::size_t count, double leftHz, double rightHz, float amplitude,
                             double pilotLevel, double pilotPhase, std::uint32_t seed = 1,
                             double noise = 0) {
    std::vector<float> mpx(count);
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0, static_cast<float>(noise));
    for (std::size_t i = 0; i < count; ++i) {
        double t = i / MPX_RATE;
        double l = amplitude * std::sin(2 * PI * leftHz * t);
        double r = amplitude * std::sin(2 * PI * rightHz * t);
        double pilot = 2 * PI * PILOT_HZ * t + pilotPhase;
        // Where the subcarrier's sine is +1 the sum equals l, and where it is -1 it equals r. The
        // subcarrier is the pilot's doubled phase, so pilotPhase shifts both together, and a
        // decoder has to recover that phase to separate the sides.
        mpx[i] = static_cast<float>((l + r) / 2 + (l - r) / 2 * std::sin(2 * pilot) +
                                    pilotLevel * std::sin(pilot)) +
                 (noise > 0 ? normal(random) : 0.0f);
    }
    return mpx;
}

TEST(PilotPll, LocksWithinTwentyMillisecondsAtAnyPhaseAndRegeneratesTheSubcarrier) {
    for (double phase : {0.0, 1.0, 2.5, -2.0, PI}) {
        SCOPED_TRACE(phase);
        PilotPll pll(MPX_RATE);
        std::size_t lock = static_cast<std::size_t>(MPX_RATE * 0.02);
        std::size_t n = static_cast<std::size_t>(MPX_RATE * 0.12);
        std::vector<float> mpx = multiplex(n, 1000, 1500, 0.4f, PILOT_LEVEL, phase);
        std::vector<float> subcarrier(n);
        // The first 8000 samples are the 20 ms allowed for locking. The second call continues the
        // same signal where this one stopped, so the loop must keep its state between calls.
        pll.execute(std::span(mpx).first(lock), subcarrier);
        EXPECT_TRUE(pll.locked());
        pll.execute(std::span(mpx).subspan(lock), std::span(subcarrier).subspan(lock));
        EXPECT_NEAR(pll.pilotLevel(), PILOT_LEVEL, 0.01);
        // Settled, the regenerated subcarrier follows 2 sin(2 (w t + phase)) within 1 degree.
        for (std::size_t i = n - 200; i < n; ++i) {
            double expected = 2 * std::sin(2 * (2 * PI * PILOT_HZ * i / MPX_RATE + phase));
            // One degree is 0.0175 rad of pilot phase. Doubling the frequency doubles it, and the
            // amplitude of 2 doubles the resulting error again, hence 0.07.
            ASSERT_NEAR(subcarrier[i], expected, 2 * 2 * 0.0175) << i;
        }
    }
}

TEST(PilotPll, TheSubcarrierHoldsItsPhaseWhateverSizeTheBlocksAre) {
    // A stick's blocks seldom hold a whole number of the loop's chunks: at 1.024 MS/s the channel
    // gives 1706 and 1707 multiplex samples in turn per 5 ms block.
    const std::vector<std::size_t> blockSizes[] = {{1706, 1707}, {333}, {2000}, {5, 4099}};
    constexpr double PHASE = 0.4;
    // 400 ms, or 160000 samples: the first half is for locking and settling, the second half is
    // measured.
    std::size_t n = static_cast<std::size_t>(MPX_RATE * 0.4);
    std::vector<float> mpx = multiplex(n, 1000, 1500, 0.5f, PILOT_LEVEL, PHASE);
    for (const std::vector<std::size_t>& sizes : blockSizes) {
        SCOPED_TRACE(sizes.front());
        PilotPll pll(MPX_RATE);
        std::vector<float> subcarrier(n);
        for (std::size_t start = 0, b = 0; start < n; ++b) {
            // The sizes are used in rotation and the last block is cut to what remains, so the
            // input is covered exactly once whatever the sizes.
            std::size_t count = std::min(sizes[b % sizes.size()], n - start);
            pll.execute(std::span(mpx).subspan(start, count),
                        std::span(subcarrier).subspan(start, count));
            start += count;
        }
        // The subcarrier's phase error over the last 200 ms, read where its slope is steep:
        // 2 sin(2 phi + e) - 2 sin(2 phi) = 2 cos(2 phi) e.
        double sumSquares = 0, largest = 0;
        std::size_t read = 0;
        for (std::size_t i = n - static_cast<std::size_t>(MPX_RATE * 0.2); i < n; ++i) {
            double phase = 2 * (2 * PI * PILOT_HZ * static_cast<double>(i) / MPX_RATE + PHASE);
            double slope = 2 * std::cos(phase);
            // The error is found by dividing by the slope, which magnifies any deviation where the
            // sine is near its peak. Keeping slopes of at least 1 in size leaves about two thirds
            // of the samples.
            if (std::fabs(slope) < 1) {
                continue;
            }
            // The result is in degrees of the subcarrier, which are twice the pilot's: 0.1 degrees
            // here is 0.05 degrees of pilot phase.
            double error = (subcarrier[i] - 2 * std::sin(phase)) / slope * 180 / PI;
            sumSquares += error * error;
            largest = std::max(largest, std::fabs(error));
            ++read;
        }
        EXPECT_LT(std::sqrt(sumSquares / static_cast<double>(read)), 0.1) << "degrees rms";
        EXPECT_LT(largest, 0.3) << "degrees at most";
    }
}

TEST(PilotPll, NoPilotNoLockAndLockGoesWithThePilot) {
    // One loop goes through all three signals in this order: the last check says something only
    // because the second signal has brought the lock that must then be lost.
    PilotPll pll(MPX_RATE);
    std::size_t n = static_cast<std::size_t>(MPX_RATE * 0.05);
    std::vector<float> subcarrier(n);
    // Left and right are equal, so the difference part vanishes and the loop sees a 1 kHz tone and
    // noise, with nothing regular around the pilot.
    pll.execute(multiplex(n, 1000, 1000, 0.8f, 0, 0, 3, 0.05), subcarrier);
    EXPECT_FALSE(pll.locked()) << "audio and noise alone";
    pll.execute(multiplex(n, 1000, 1500, 0.4f, PILOT_LEVEL, 0.3), subcarrier);
    EXPECT_TRUE(pll.locked());
    pll.execute(multiplex(n, 1000, 1000, 0.4f, 0, 0), subcarrier);
    EXPECT_FALSE(pll.locked());
}

// Left and right out of the decoder for a multiplex with tones of 1 and 1.5 kHz at 0.5.
struct DecodedTones {
    // leftInRight is the left side's 1 kHz tone as found on the right, and rightInLeft the 1.5 kHz
    // tone as found on the left: the crosstalk in each direction.
    ToneFit left, right, leftInRight, rightInLeft;
};

// The decoder must have been made for MPX_RATE and for blocks of 3840 samples. Whole blocks alone
// are fed: 0.5 s is 200000 samples and gives 52 of them.
DecodedTones decode(StereoDecoder& decoder, float stereoShare, double seconds) {
    std::size_t block = 3840;
    std::size_t blocks = static_cast<std::size_t>(seconds * MPX_RATE / block);
    std::vector<float> mpx = multiplex(block * blocks, 1000, 1500, 0.5f, PILOT_LEVEL, 0.7);
    std::vector<std::complex<float>> out(StereoDecoder::outputRoom(block));
    std::vector<float> sound;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::size_t frames =
            decoder.execute(std::span(mpx).subspan(b * block, block), stereoShare, out);
        for (std::size_t i = 0; i < frames; ++i) {
            // The decoder returns a frame as one complex number, left in the real part and right
            // in the imaginary part. channelOf wants them interleaved.
            sound.push_back(out[i].real());
            sound.push_back(out[i].imag());
        }
    }
    std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
    // Dropping the first half keeps the pilot lock and the filters' settling out of the fits.
    std::span<const float> l = std::span(left).subspan(left.size() / 2);
    std::span<const float> r = std::span(right).subspan(right.size() / 2);
    double rate = decoder.audioRate();
    return {fitTone(l, 1000, rate), fitTone(r, 1500, rate), fitTone(r, 1000, rate),
            fitTone(l, 1500, rate)};
}

TEST(StereoDecoder, DeemphasisesAsTheNetworkDoesUpToTheAudioBandsEdge) {
    // The multiplex rates of 1.024 and 2.4 MS/s: the audio runs at 42.7 and 50 kHz, where a
    // one-pole alone lifted 15 kHz by 1.8 and 1.3 dB.
    for (double mpxRate : {1.024e6 / 3, 400e3}) {
        for (double seconds : {50e-6, 75e-6}) {
            for (double hz : {1000.0, 5000.0, 10000.0, 15000.0}) {
                SCOPED_TRACE(mpxRate);
                SCOPED_TRACE(seconds);
                SCOPED_TRACE(hz);
                std::size_t n = static_cast<std::size_t>(mpxRate / 5);
                StereoDecoder decoder(mpxRate, seconds, n);
                std::vector<float> mpx(n);
                for (std::size_t i = 0; i < n; ++i) {
                    mpx[i] = static_cast<float>(0.5 * std::sin(2 * PI * hz * i / mpxRate));
                }
                std::vector<std::complex<float>> out(StereoDecoder::outputRoom(n));
                // With a stereo share of 0 no pilot is needed: the tone passes as the mono sum, so
                // left alone tells the whole frequency response.
                std::size_t frames = decoder.execute(mpx, 0, out);
                std::vector<float> left;
                for (std::size_t i = frames / 2; i < frames; ++i) {
                    left.push_back(out[i].real());
                }
                double x = 2 * PI * hz * seconds;
                double gotDb = 20 * std::log10(fitTone(left, hz, decoder.audioRate()).amplitude / 0.5);
                // The ideal one-pole network's loss at x = 2 pi f tau. For 15 kHz and 75 us x is
                // 7.07 and the loss 17.1 dB; for 1 kHz and 50 us it is 0.4 dB.
                EXPECT_NEAR(gotDb, -10 * std::log10(1 + x * x), 0.2);
            }
        }
    }
}

TEST(StereoDecoder, SeparatesLeftFromRight) {
    StereoDecoder decoder(MPX_RATE, 50e-6, 3840);
    DecodedTones tones = decode(decoder, 1, 0.5);
    // The tones come back de-emphasised: 1/sqrt(1 + (2 pi f tau)^2).
    EXPECT_NEAR(tones.left.amplitude, 0.5 / std::hypot(1, 2 * PI * 1000 * 50e-6), 0.005);
    // The network leaves about 0.477 of the 1 kHz tone and 0.452 of the 1.5 kHz one.
    EXPECT_NEAR(tones.right.amplitude, 0.5 / std::hypot(1, 2 * PI * 1500 * 50e-6), 0.005);
    // 50 dB means that less than 1/316 of a tone's amplitude may appear on the other side.
    EXPECT_GT(20 * std::log10(tones.left.amplitude / tones.leftInRight.amplitude), 50);
    EXPECT_GT(20 * std::log10(tones.right.amplitude / tones.rightInLeft.amplitude), 50);
}

TEST(StereoDecoder, BlendedToMonoBothSidesCarryBothTones) {
    StereoDecoder decoder(MPX_RATE, 75e-6, 3840);
    DecodedTones tones = decode(decoder, 0, 0.5);
    // Without the difference signal both sides are the same sum, so each tone must be equally
    // strong on both.
    EXPECT_NEAR(tones.left.amplitude / tones.leftInRight.amplitude, 1, 0.01);
    EXPECT_NEAR(tones.right.amplitude / tones.rightInLeft.amplitude, 1, 0.01);
}

// A tone on the left and another on the right through the resampler, in blocks of 5 ms, at
// `ratio` until half way and at `laterRatio` from there; both halves are returned.
struct Resampled {
    std::vector<float> first, second;  // interleaved left and right
    std::size_t firstFrames = 0;
    std::size_t inputFrames = 0;
};

Resampled resample(double inRate, double ratio, double laterRatio, double leftHz, double rightHz,
                   double seconds) {
    // Rounded down to whole samples: 42667 Hz gives 213, a little under 5 ms. Expected lengths
    // must therefore come from inputFrames, not from seconds.
    const std::size_t block = static_cast<std::size_t>(inRate / 200);
    // The resampler is told the larger of the two ratios at the start, and the output buffer is
    // sized once, before setRatio may raise the number of frames per block.
    AudioResampler resampler(ratio, block, std::max(ratio, laterRatio));
    std::vector<std::complex<float>> in(block), out(resampler.outputRoom(block));
    Resampled result;
    std::size_t blocks = static_cast<std::size_t>(seconds * 200);
    for (std::size_t b = 0; b < blocks; ++b) {
        // The change comes before this block is resampled, so the block already belongs to the
        // second half. The stored samples are interleaved, hence half their number is the frame
        // count.
        if (b == blocks / 2) {
            resampler.setRatio(laterRatio);
            result.firstFrames = result.first.size() / 2;
        }
        for (std::size_t i = 0; i < block; ++i, ++result.inputFrames) {
            // Time runs on across blocks and across the ratio change, so the tones have no phase
            // jump that would count as noise in the fits.
            double t = static_cast<double>(result.inputFrames) / inRate;
            in[i] = {0.5f * static_cast<float>(std::sin(2 * PI * leftHz * t)),
                     0.5f * static_cast<float>(std::sin(2 * PI * rightHz * t))};
        }
        std::size_t frames = resampler.execute(in, out);
        std::vector<float>& half = b < blocks / 2 ? result.first : result.second;
        for (std::size_t i = 0; i < frames; ++i) {
            half.push_back(out[i].real());
            half.push_back(out[i].imag());
        }
    }
    return result;
}

TEST(AudioResampler, BringsEachChannelsToneToTheOutputRateCleanly) {
    const struct {
        double inRate, leftHz, rightHz, minimumSnrDb;
    } cases[] = {
        {1.024e6 / 24, 1000, 15000, 75},  // the demodulator's audio at 1.024 MS/s
        {2.4e6 / 48, 1000, 15000, 75},    // and at 2.4 MS/s, above the output's rate
        {1.024e6 / 24, 440, 9000, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inRate);
        // Both ratios are the same, so nothing changes half way. The first half alone is judged,
        // less its first 4800 frames, 0.1 s at 48 kHz.
        Resampled r =
            resample(c.inRate, 48000 / c.inRate, 48000 / c.inRate, c.leftHz, c.rightHz, 1.0);
        std::vector<float> left = channelOf(r.first, 0), right = channelOf(r.first, 1);
        std::span<const float> l = std::span(left).subspan(4800),
                               rr = std::span(right).subspan(4800);
        ToneFit leftTone = fitTone(l, c.leftHz, 48000), rightTone = fitTone(rr, c.rightHz, 48000);
        EXPECT_NEAR(leftTone.amplitude, 0.5, 0.001);
        EXPECT_NEAR(rightTone.amplitude, 0.5, 0.001);
        EXPECT_GE(leftTone.snrDb(), c.minimumSnrDb);
        EXPECT_GE(rightTone.snrDb(), c.minimumSnrDb);
        EXPECT_LT(fitTone(l, c.rightHz, 48000).amplitude, 1e-4) << "right leaked into left";
    }
}

TEST(AudioResampler, MakesAsManyFramesAsTheRatioAsksAndFollowsAChange) {
    const double inRate = 1.024e6 / 24, ratio = 48000 / inRate, faster = ratio * 1.002;
    Resampled r = resample(inRate, ratio, faster, 1000, 1000, 20.0);
    // 4000 blocks of 213 make 852000 input frames, 426000 per half. At ratio 1.125 the first half
    // should give 479250 frames, so a margin of 2 leaves no room for an error that grows from
    // block to block.
    double firstInput = static_cast<double>(r.inputFrames) / 2;
    EXPECT_NEAR(static_cast<double>(r.firstFrames), firstInput * ratio, 2);
    EXPECT_NEAR(static_cast<double>(r.second.size() / 2), firstInput * faster, 2);
    // Each input frame now spreads over more output frames: the tone's pitch falls with it.
    std::vector<float> later = channelOf(r.second, 0);
    std::span<const float> l = std::span(later).subspan(4800, 48000);
    // The pitch falls to 998 Hz. Over the one second fitted, a 1000 Hz tone slips two whole cycles
    // against it, so the fit at the old pitch must fail clearly.
    EXPECT_GT(fitTone(l, 1000 / 1.002, 48000).snrDb(), 60);
    EXPECT_LT(fitTone(l, 1000, 48000).snrDb(), 20);
}

TEST(SignalQuality, MeasuresTheCarrierToNoiseRatio) {
    std::mt19937 random(5);
    for (double cnrDb : {0.0, 10.0, 20.0, 30.0}) {
        SCOPED_TRACE(cnrDb);
        // The noise power is split over the real and imaginary parts, hence the root of 2. At 20
        // dB each part gets 0.0707, which makes 0.01 in all against the carrier's power of 1.
        double noise = std::pow(10.0, -cnrDb / 20) / std::sqrt(2.0);
        std::normal_distribution<float> normal(0, static_cast<float>(noise));
        std::vector<std::complex<float>> channel = complexTone(20e3, MPX_RATE, 4000);
        for (auto& x : channel) {
            x += std::complex<float>(normal(random), normal(random));
        }
        SignalQuality quality(MPX_RATE);
        quality.execute(channel, 0);
        ASSERT_TRUE(quality.measured());
        // Near 0 dB the noise is as strong as the carrier, so the estimate is allowed a wider
        // error.
        EXPECT_NEAR(quality.cnrDb(), cnrDb, cnrDb < 5 ? 4 : 1.5);
        EXPECT_EQ(quality.station(), cnrDb >= SignalQuality::STATION_ON_DB);
        EXPECT_NEAR(quality.offsetHz(), 20e3, 2e3);
        quality.reset();
        // The second argument is added to the measured offset: 20 kHz in the channel and -15 kHz
        // make 5 kHz.
        quality.execute(channel, -15e3);
        EXPECT_NEAR(quality.offsetHz(), 5e3, 2e3) << "counted from the tuned frequency";
    }
}

TEST(SignalQuality, AStationFadingToTheThresholdIsKeptAndOneRisingToItIsNot) {
    // The same ratio, between the two thresholds, judged after a stronger and a weaker start.
    std::mt19937 random(8);
    // The generator is shared by reference, so each call draws fresh noise. A call makes 100 ms of
    // signal.
    auto withNoise = [&](double cnrDb) {
        double noise = std::pow(10.0, -cnrDb / 20) / std::sqrt(2.0);
        std::normal_distribution<float> normal(0, static_cast<float>(noise));
        std::vector<std::complex<float>> channel = complexTone(0, MPX_RATE, 40000);
        for (auto& x : channel) {
            x += std::complex<float>(normal(random), normal(random));
        }
        return channel;
    };
    double between = (SignalQuality::STATION_ON_DB + SignalQuality::STATION_OFF_DB) / 2;
    for (double startDb : {20.0, -5.0}) {
        SCOPED_TRACE(startDb);
        SignalQuality quality(MPX_RATE);
        quality.execute(withNoise(startDb), 0);
        bool before = quality.station();
        int changes = 0;
        for (int i = 0; i < 10; ++i) {
            quality.execute(withNoise(between), 0);
            // Counts each flip of the verdict, so one that flickers and ends up right is caught as
            // well.
            changes += quality.station() != before;
            before = quality.station();
        }
        EXPECT_NEAR(quality.cnrDb(), between, 1);
        // The same ratio must give true after 20 dB and false after -5 dB: between the thresholds
        // the earlier verdict stands.
        EXPECT_EQ(quality.station(), startDb > between);
        EXPECT_EQ(changes, 0);
    }
}

TEST(SignalQuality, NoiseAloneAndAStationFarOffCentreAreNoStation) {
    std::mt19937 random(6);
    std::normal_distribution<float> normal(0, 0.1f);
    std::vector<std::complex<float>> noise(4000);
    for (auto& x : noise) {
        x = {normal(random), normal(random)};
    }
    SignalQuality quality(MPX_RATE);
    EXPECT_FALSE(quality.station()) << "nothing measured yet";
    quality.execute(noise, 0);
    EXPECT_FALSE(quality.station());
    quality.reset();
    quality.execute(complexTone(100e3, MPX_RATE, 4000), 0);
    // A clean carrier 100 kHz off centre has a high ratio and still is no station, so the verdict
    // depends on the offset as well as on the ratio.
    EXPECT_GT(quality.cnrDb(), 40);
    EXPECT_FALSE(quality.station());
}

}  // namespace
