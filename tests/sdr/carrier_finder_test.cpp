// The search for carriers on spectra of the synthetic band, as a survey takes them.

#include "sdr/dsp/carrier_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "sdr/dsp/survey_periodogram.h"
#include "sdr/virtual/synthetic_band.h"

namespace {

constexpr double RATE = 2.4e6;
constexpr double CENTER_HZ = 98e6;

SyntheticStationSettings stationAt(double mhz, double cnrDb, bool stereo = true) {
    SyntheticStationSettings s;
    s.carrierHz = mhz * 1e6;
    // A cnrDb equal to CLEAN_CNR_DB gives a level of -12 dB, and each dB more or less moves the
    // level by the same amount.
    s.levelDb = static_cast<float>(-12 + cnrDb - SyntheticBand::CLEAN_CNR_DB);
    s.stereo = stereo;
    s.name = "TEST";
    return s;
}

// The channels a finder is asked about: every `spacingKHz` across +-900 kHz (97.1 to 98.9 MHz).
std::vector<double> channelOffsets(double spacingKHz) {
    std::vector<double> offsets;
    // Steps of 200 kHz give 10 offsets and steps of 100 kHz give 19. The sums are whole numbers,
    // exact in a double, so the end at +900 kHz is included.
    for (double o = -900e3; o <= 900e3; o += spacingKHz * 1e3) {
        offsets.push_back(o);
    }
    return offsets;
}

std::vector<double> stationsFound(const std::vector<SyntheticStationSettings>& stations,
                                  double spacingKHz) {
    SyntheticBand band(stations, RATE);
    band.tune(CENTER_HZ);
    SurveyPeriodogram spectrum(RATE, 256);
    // 24000 samples are 10 ms at 2.4 MS/s. The same band fills each block in turn, so the spectrum
    // is built over ten consecutive pieces of signal.
    std::vector<std::complex<float>> block(24000);
    for (int i = 0; i < 10; ++i) {  // 100 ms
        band.generate(block);
        spectrum.execute(block);
    }
    CarrierFinder finder(spectrum.power(), spectrum.binHz(), 960e3);
    std::vector<double> offsets = channelOffsets(spacingKHz);
    std::vector<double> found;
    // The finder answers with indices into the offsets, not frequencies: on the 200 kHz grid index
    // 3 is -300 kHz, which is 97.7 MHz.
    for (std::size_t i : finder.stations(offsets)) {
        found.push_back((CENTER_HZ + offsets[i]) / 1e6);
    }
    return found;
}

TEST(CarrierFinder, FindsEachCarrierOnceAndNoSidebandsOrNoise) {
    const struct {
        const char* what;
        std::vector<SyntheticStationSettings> stations;
        double spacingKHz;
        std::vector<double> found;
    } cases[] = {
        {"nothing but noise", {}, 200, {}},
        {"a strong station alone: its sidebands are no neighbours",
         {stationAt(97.7, 60)}, 200, {97.7}},
        {"the same on a 100 kHz grid", {stationAt(97.7, 60)}, 100, {97.7}},
        {"a strong mono station on a 100 kHz grid", {stationAt(98.3, 60, false)}, 100, {98.3}},
        {"neighbours 200 kHz apart are two stations",
         {stationAt(97.5, 50), stationAt(97.7, 50)}, 200, {97.5, 97.7}},
        {"neighbours 200 kHz apart on a 100 kHz grid",
         {stationAt(98.1, 45), stationAt(98.3, 50)}, 100, {98.1, 98.3}},
        {"a weak station 15 dB above the noise", {stationAt(98.5, 15, false)}, 200, {98.5}},
        {"a carrier 4 kHz off its channel", {[] {
             auto s = stationAt(97.3, 40);
             s.carrierHz += 4e3;
             return s;
         }()},
         200, {97.3}},
        {"a weak carrier 4 kHz off its channel, from a stick tuned 150 ppm off", {[] {
             // The right side still reads the unshifted carrier: 150 ppm of 97.3 MHz is 14.6 kHz,
             // so with the 4 kHz the carrier sits about 18.6 kHz above its channel.
             auto s = stationAt(97.3, 15, false);
             s.carrierHz += 4e3 + 150e-6 * s.carrierHz;
             return s;
         }()},
         200, {97.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> found = stationsFound(c.stations, c.spacingKHz);
        // Stops the case on a wrong count, which also keeps the loop below from indexing past the
        // shorter list.
        ASSERT_EQ(found.size(), c.found.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            // What comes back is the channel's own frequency, not the carrier's, so even the
            // shifted carriers must match to within 1 Hz.
            EXPECT_NEAR(found[i], c.found[i], 1e-6);
        }
    }
}

}  // namespace
