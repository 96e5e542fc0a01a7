/*
 * Takes one span through three phases, moved on by the blocks given to execute(). Samples from the
 * settling time are dropped, the next go both to the spectrum and to the recording, and
 * findStations() then sets up a listener for each channel the carrier search picks. Those
 * listeners hear the recording first and live blocks after it, until heardEnough() lets conclude()
 * turn them into stations. Blocks come in order and none is larger than largestBlock_, for which
 * the recording and the listeners are sized.
 */
#include "sdr/span_survey.h"

#include <algorithm>
#include <cmath>

#include "sdr/dsp/carrier_finder.h"
#include "sdr/sdr_receiver.h"

namespace {

constexpr double HERTZ_PER_UNIT = 10e3;

// Rounds to the nearest power of two on a log scale: 2.4 MHz asks for 240 bins, whose log2 is
// about 7.9, so 256 are taken.
std::size_t binsFor(double sampleRate) {
    return std::size_t{1} << static_cast<int>(std::lround(std::log2(sampleRate / SpanSurvey::BIN_HZ)));
}

std::uint64_t samplesIn(double seconds, double sampleRate) {
    return static_cast<std::uint64_t>(seconds * sampleRate);
}

}  // namespace

SpanSurvey::SpanSurvey(const SurveySpan& span, double spacingHz, double sampleRate,
                       std::size_t largestBlock, std::span<std::complex<float>> recording)
    : span_(span),
      spacingHz_(spacingHz),
      sampleRate_(sampleRate),
      largestBlock_(largestBlock),
      spectrum_(sampleRate, binsFor(sampleRate)),
      recording_(recording) {}

// The block that completes the spectrum may run past its end.
std::size_t SpanSurvey::recordingRoom(double sampleRate, std::size_t largestBlock) {
    return samplesIn(SPECTRUM_SECONDS, sampleRate) + largestBlock;
}

SpanSurvey::~SpanSurvey() = default;

void SpanSurvey::execute(std::span<const std::complex<float>> iq) {
    if (done_) {
        return;
    }
    std::uint64_t settled = samplesIn(SETTLE_SECONDS, sampleRate_);
    std::uint64_t start = samples_;
    samples_ += iq.size();
    if (samples_ <= settled) {
        return;
    }
    if (!spectrumTaken_) {
        // With 48,000 samples to settle, a block running from 32,768 to 65,536 loses its first
        // 15,232.
        std::span<const std::complex<float>> fresh =
            iq.subspan(start < settled ? settled - start : 0);
        spectrum_.execute(fresh);
        std::size_t kept = std::min(fresh.size(), recording_.size() - recorded_);
        std::copy_n(fresh.begin(), kept,
                    recording_.begin() + static_cast<std::ptrdiff_t>(recorded_));
        recorded_ += kept;
        if (samples_ >= settled + samplesIn(SPECTRUM_SECONDS, sampleRate_)) {
            findStations();
            listenToRecording();
        }
        // A block used for the spectrum reaches the listeners through the recording; passing it on
        // below as well would feed it to them twice.
        return;
    }
    for (auto& listener : listeners_) {
        listener->execute(iq);
    }
    if (heardEnough()) {
        conclude();
    }
}

void SpanSurvey::findStations() {
    spectrumTaken_ = true;
    // The recording counts as listened to, so the limits in heardEnough() run from its first
    // sample.
    listenedFrom_ = samples_ - recorded_;
    std::span<const float> power = spectrum_.power();
    double reach = span_.channels.size() / 2.0 * spacingHz_;
    CarrierFinder finder(power, spectrum_.binHz(), reach);
    std::vector<double> offsets;
    for (Frequency channel : span_.channels) {
        offsets.push_back(channel * HERTZ_PER_UNIT - span_.centerHz);
    }
    for (std::size_t i : finder.stations(offsets)) {
        listeners_.push_back(
            std::make_unique<StationListener>(sampleRate_, offsets[i], largestBlock_));
        listenedChannels_.push_back(span_.channels[i]);
    }
    // The picture covers the channels' own stretch, so that spans side by side tile the band.
    double floor = std::max(finder.noiseFloor(), 1e-30f);
    double lowest = offsets.front() - spacingHz_ / 2, highest = offsets.back() + spacingHz_ / 2;
    for (std::size_t i = 0; i < power.size(); ++i) {
        double offset = spectrum_.offsetOf(i);
        // Half-open, so that a bin on the edge between two spans is taken by one of them only.
        // Power below the floor comes out as 0 dB.
        if (offset >= lowest && offset < highest) {
            levels_.push_back({(span_.centerHz + offset) / 1e6,
                               static_cast<float>(10 * std::log10(std::max<double>(power[i], floor) / floor))});
        }
    }
    // Without a carrier the span ends here, with levels but no stations.
    if (listeners_.empty()) {
        done_ = true;
    }
}

void SpanSurvey::listenToRecording() {
    std::span<const std::complex<float>> recorded(recording_.data(), recorded_);
    // The recording can be longer than the largest block the listeners were built for, so they get
    // it in pieces.
    for (std::size_t at = 0; at < recorded.size(); at += largestBlock_) {
        std::span<const std::complex<float>> piece =
            recorded.subspan(at, std::min(largestBlock_, recorded.size() - at));
        for (auto& listener : listeners_) {
            listener->execute(piece);
        }
    }
}

bool SpanSurvey::heardEnough() const {
    std::uint64_t listened = samples_ - listenedFrom_;
    if (listened >= samplesIn(LONGEST_LISTEN_SECONDS, sampleRate_)) {
        return true;
    }
    bool rdsGivenUp = listened >= samplesIn(NO_RDS_SECONDS, sampleRate_);
    // The slowest listener holds the whole span: a station whose RDS blocks arrive but do not yet
    // give both name and type is waited for until the longest time is up. After 0.6 s, 1,440,000
    // samples at 2.4 MHz, those without a block or without a station no longer count.
    return std::all_of(listeners_.begin(), listeners_.end(), [&](const auto& listener) {
        const RdsDecoder& rds = listener->rds();
        bool told = !rds.stationName().empty() && rds.programmeType() >= 0;
        return told || (rdsGivenUp && (rds.blocksReceived() == 0 || !listener->station()));
    });
}

void SpanSurvey::conclude() {
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        const StationListener& listener = *listeners_[i];
        if (!listener.station()) {
            continue;  // sidebands or a spur: nothing a receiver would call a station
        }
        SurveyedStation station;
        station.frequency = listenedChannels_[i];
        station.name = listener.rds().stationName();
        station.programmeType = listener.rds().programmeType();
        station.signal = SignalMeasure{std::max(0.0, listener.cnrDb()),
                                       SdrReceiver::CNR_FOR_FULL_STRENGTH_DB, "dB"};
        station.stereo = listener.pilot();
        stations_.push_back(std::move(station));
    }
    listeners_.clear();
    done_ = true;
}

double SpanSurvey::progress() const {
    // The whole is 3.07 s, so a span done after 0.62 s jumps from about 0.2 to 1.
    double whole = (SETTLE_SECONDS + SPECTRUM_SECONDS + LONGEST_LISTEN_SECONDS) * sampleRate_;
    return done_ ? 1.0 : std::min(1.0, static_cast<double>(samples_) / whole);
}
