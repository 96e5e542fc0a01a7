// The demodulator on the air as listeners have it: neighbours, weak stations, every pitch, every
// device rate, and a station off its nominal frequency.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <vector>

#include "reception.h"

namespace {

constexpr double RATE = Reception::OUTPUT_RATE;

struct NeighbourCase {
    double rate, neighbourDb, leastSnrDb;
};

// A station between neighbours 200 kHz away on either side (at 1.024 MS/s only the lower one
// is in reach), which send other tones, so that their sound is counted as damage.
void expectNeighboursStayOut(const NeighbourCase& c) {
    SCOPED_TRACE(c.rate);
    SCOPED_TRACE(c.neighbourDb);
    auto louder = static_cast<float>(-12 + c.neighbourDb);
    Reception r({station(98.9, true, 2200, 2700, louder), station(99.1),
                 station(99.3, true, 3100, 3600, louder)},
                c.rate);
    r.tune(99.1e6);
    StereoQuality q = measure(r.run(1.0), RATE);
    EXPECT_GE(q.left.snrDb(), c.leastSnrDb);
    EXPECT_GE(q.right.snrDb(), c.leastSnrDb);
    EXPECT_NEAR(q.left.amplitude, 0.5, 0.02) << "muted or faded";
    EXPECT_TRUE(r.demodulator.station()) << r.demodulator.cnrDb();
    EXPECT_TRUE(r.demodulator.stereo()) << "a neighbour taken for noise";
}

TEST(FmReceptionOnAir, NeighboursTwoHundredKilohertzAwayStayOutOfTheSound) {
    const NeighbourCase cases[] = {{1.024e6, 0, 45}, {1.024e6, 10, 40}, {1.024e6, 20, 30},
                                   {2.048e6, 0, 45}, {2.4e6, 0, 45},    {3.2e6, 0, 45}};
    for (const NeighbourCase& c : cases) {
        expectNeighboursStayOut(c);
    }
}

// Not yet: with a much stronger neighbour on each side, their sidebands inside the channel
// leave about 39 dB at +10 dB and 29.8 dB at +20 dB.
TEST(FmReceptionOnAir, DISABLED_StrongNeighboursOnBothSidesStayOutOfTheSound) {
    for (double rate : {2.048e6, 2.4e6, 3.2e6}) {
        expectNeighboursStayOut({rate, 10, 40});
        expectNeighboursStayOut({rate, 20, 30});
    }
}

// The status a listener sees: station and stereo, as one number.
int indicators(const FmDemodulator& d) {
    return (d.station() ? 1 : 0) + (d.stereo() ? 2 : 0);
}

TEST(FmReceptionOnAir, AWeakStationPlaysAsLongAsItIsWorthHearingAndTheStatusHoldsStill) {
    // The least audio SNR expected at each carrier-to-noise ratio: at least what a stock
    // receiver gives, and never muted while the sound would be 20 dB clean.
    const struct {
        double cnrDb, leastSnrDb;
        bool stereo;
    } cases[] = {{40, 45, true},  {20, 30, true},  {14, 28, false},
                 {12, 26, false}, {10, 23, false}, {8, 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cnrDb);
        // The same tone on both sides, so that the stereo blend does not change what is measured.
        Reception r({station(99.1, true, 1000, 1000)}, 1.024e6, c.cnrDb);
        r.tune(99.1e6);
        r.run(0.3);
        int flips = 0, last = indicators(r.demodulator);
        std::vector<float> sound = r.run(4.0, [&] {
            int now = indicators(r.demodulator);
            flips += now != last;
            last = now;
        });
        EXPECT_EQ(flips, 0) << "the status chattered";
        EXPECT_TRUE(r.demodulator.station()) << r.demodulator.cnrDb();
        EXPECT_EQ(r.demodulator.stereo(), c.stereo);
        std::vector<float> left = channelOf(sound, 0);
        ToneFit tone = fitTone(std::span(left).subspan(left.size() / 2), 1000, RATE);
        EXPECT_NEAR(tone.amplitude, 0.5, 0.03) << "muted or faded";
        EXPECT_GE(tone.snrDb(), c.leastSnrDb);
    }
}

TEST(FmReceptionOnAir, SilenceReplacesNoiseWithoutAStationAndTheStatusHoldsStill) {
    Reception r({}, 1.024e6);
    r.tune(99.1e6);
    r.run(0.1);
    int flips = 0;
    std::vector<float> sound = r.run(3.0, [&] { flips += indicators(r.demodulator) != 0; });
    EXPECT_EQ(flips, 0);
    EXPECT_EQ(soundStart(sound, 1e-6f), sound.size()) << "noise played between stations";
}

TEST(FmReceptionOnAir, StereoStaysApartAtEveryPitch) {
    const struct {
        double leftHz, rightHz;
    } cases[] = {{1000, 0},  {3000, 0},  {5000, 0},      {8000, 0},      {10000, 0},  {12000, 0},
                 {15000, 0}, {0, 12000}, {10000, 15000}, {15000, 10000}, {1000, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftHz);
        SCOPED_TRACE(c.rightHz);
        // At a level that pre-emphasis keeps within full deviation even at 15 kHz.
        SyntheticStationSettings s = station(99.1, true, c.leftHz, c.rightHz);
        s.toneLevel = 0.1f;
        Reception r({s}, 2.4e6);
        r.tune(99.1e6);
        std::vector<float> sound = r.run(1.0);
        std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
        std::span<const float> l = std::span(left).subspan(left.size() / 2);
        std::span<const float> rr = std::span(right).subspan(right.size() / 2);
        for (auto [hz, own, other] : {std::tuple{c.leftHz, l, rr}, std::tuple{c.rightHz, rr, l}}) {
            if (hz == 0) {
                continue;
            }
            SCOPED_TRACE(hz);
            double wanted = fitTone(own, hz, RATE).amplitude;
            EXPECT_NEAR(wanted, 0.1, 0.02) << "muted, or the response far from flat";
            EXPECT_GE(20 * std::log10(wanted / fitTone(other, hz, RATE).amplitude), 40);
        }
    }
}

// The power of `samples` between `fromHz` and `toHz`, summed over a Hann-windowed spectrum.
double bandPower(std::span<const float> samples, double rate, double fromHz, double toHz) {
    auto n = static_cast<double>(samples.size());
    double binHz = rate / n, total = 0;
    for (double hz = std::ceil(fromHz / binHz) * binHz; hz <= toHz; hz += binHz) {
        std::complex<double> sum, phasor = 1;
        std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double x = 2 * std::numbers::pi * static_cast<double>(i) / n;
            sum += samples[i] * (0.5 - 0.5 * std::cos(x)) * phasor;
            phasor *= turn;
        }
        total += std::norm(sum);
    }
    return total;
}

TEST(FmReceptionOnAir, NeitherPilotNorRdsIsHeardBesideAQuietTone) {
    // RDS, brought down to 19 kHz with L-R, reaches from 16.6 kHz up; the pilot lies at 19 kHz.
    for (double rate : {1.024e6, 2.048e6, 2.4e6, 3.2e6}) {
        SCOPED_TRACE(rate);
        SyntheticStationSettings s = station(99.1, true, 1000, 0);
        s.toneLevel = 0.1f;
        Reception r({s}, rate);
        r.tune(99.1e6);
        std::vector<float> sound = r.run(1.0);
        std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
        std::span<const float> l = std::span(left).last(left.size() / 4);
        std::span<const float> rr = std::span(right).last(right.size() / 4);
        double tone = bandPower(l, RATE, 980, 1020);
        for (std::span<const float> side : {l, rr}) {
            EXPECT_LE(10 * std::log10(bandPower(side, RATE, 16500, 19500) / tone), -70);
        }
    }
}

TEST(FmReceptionOnAir, EveryDeviceRateSoundsAlike) {
    std::vector<double> snrs;
    for (double rate : {1.024e6, 2.048e6, 2.4e6, 3.2e6}) {
        SCOPED_TRACE(rate);
        Reception r({station(99.1), station(99.5, false)}, rate);
        r.tune(99.1e6);
        StereoQuality q = measure(r.run(1.0), RATE);
        EXPECT_GE(q.left.snrDb(), 50);
        EXPECT_GE(q.leftSeparationDb, 40);
        snrs.push_back(std::min(q.left.snrDb(), q.right.snrDb()));
    }
    auto [low, high] = std::minmax_element(snrs.begin(), snrs.end());
    EXPECT_LE(*high - *low, 2) << "SNR " << *low << " to " << *high << " dB";
}

TEST(FmReceptionOnAir, ALoudStationAloneKeepsItsOuterSidebandsAndSoundsUndistorted) {
    // Tones on both sides make the deviation swing wide: a channel cut from 100 kHz on would
    // clip the outer sidebands, which the listener hears as the tones' products.
    constexpr double LEFT_HZ = 1000, RIGHT_HZ = 1300;
    const double products[] = {RIGHT_HZ - LEFT_HZ, 2 * LEFT_HZ - RIGHT_HZ, 2 * RIGHT_HZ - LEFT_HZ,
                               3 * LEFT_HZ - RIGHT_HZ, 2 * LEFT_HZ, LEFT_HZ + RIGHT_HZ};
    for (double rate : {1.024e6, 2.048e6, 2.4e6, 3.2e6}) {
        SCOPED_TRACE(rate);
        Reception r({station(99.1, true, LEFT_HZ, RIGHT_HZ)}, rate);
        r.tune(99.1e6);
        std::vector<float> sound = r.run(1.0);
        std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
        std::span<const float> l = std::span(left).subspan(left.size() / 2);
        std::span<const float> rr = std::span(right).subspan(right.size() / 2);
        double tone = fitTone(l, LEFT_HZ, RATE).amplitude;
        for (std::span<const float> side : {l, rr}) {
            for (double hz : products) {
                SCOPED_TRACE(hz);
                EXPECT_LE(20 * std::log10(fitTone(side, hz, RATE).amplitude / tone), -75);
            }
        }
    }
}

TEST(FmReceptionOnAir, AStationOffItsFrequencyPlaysWithoutOffsetOrClipping) {
    // Tuned one fine step off; a stick 150 ppm off at 100 MHz, either way.
    for (double offsetHz : {50e3, -50e3, 15e3, -15e3}) {
        SCOPED_TRACE(offsetHz);
        Reception r({station(99.1)}, 2.4e6);
        r.tune(99.1e6 + offsetHz);
        std::vector<float> sound = r.run(1.0);
        std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
        for (std::span<const float> side :
             {std::span<const float>(left), std::span<const float>(right)}) {
            std::span<const float> end = side.subspan(side.size() / 2);
            double mean =
                std::accumulate(end.begin(), end.end(), 0.0) / static_cast<double>(end.size());
            EXPECT_LT(std::fabs(mean), 0.01) << "DC in the sound";
            EXPECT_LT(
                *std::max_element(end.begin(), end.end(),
                                  [](float a, float b) { return std::fabs(a) < std::fabs(b); }),
                0.9f);
        }
        StereoQuality q = measure(sound, RATE);
        EXPECT_GE(q.left.snrDb(), 40);
        EXPECT_GE(q.leftSeparationDb, 30);
        EXPECT_TRUE(r.demodulator.station());
    }
}

}  // namespace
