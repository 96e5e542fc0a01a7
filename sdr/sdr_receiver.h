#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "receiver/receiver.h"
#include "sdr/dsp/fm_demodulator.h"
#include "sdr/iq_source.h"
#include "sdr/ppm_learning.h"
#include "sdr/stick_upkeep.h"
#include "sdr/survey_work.h"
#include "sound/audio_output.h"
#include "sound/sample_ring.h"

// An SDR as a receiver: a capture thread takes I/Q from the source (and is the only one to touch
// the device), a DSP thread demodulates it and plays the sound; the window's calls only exchange
// values with them and never wait. The device is tuned a quarter of its sample rate below the
// station, so the station stays clear of the spike most sticks have at 0 Hz.
//
// A band survey takes both threads over: the capture thread tunes span after span and the DSP
// thread reads each; the sound stops meanwhile, and comes back on the frequency tuned before
// once the survey ends or is cancelled.
//
// The device itself is kept by StickUpkeep: opened, taken up again when it comes back, and let
// go of within a second even when it hangs; what goes wrong comes through takeProblem().
//
// Strong stations teach it how far the stick's crystal is off (see PpmLearning); what it learnt
// goes back to start-up, which hands it in again at the next open.
//
// Status after a tune reads "no station, mono", with no signal measure and no name, until the
// demodulator has measured the new frequency, which takes about 15 ms (a 5 ms block to retune
// in, a 5 ms window to measure).
class SdrReceiver final : public Receiver {
public:
    // Output gains of the four volume levels, in dB.
    static constexpr float VOLUME_DB[4] = {-24, -16, -8, 0};
    // The carrier-to-noise ratio at which the signal meter reads full.
    static constexpr double CNR_FOR_FULL_STRENGTH_DB = 50;

    // Stations at least this far above the noise tell the stick's frequency error.
    static constexpr double LEARN_FROM_CNR_DB = 30;

    // `corrections`: what earlier runs learnt, by stick.
    SdrReceiver(std::unique_ptr<IqSource> source, double deemphasisSeconds,
                StickCorrections corrections = {});
    ~SdrReceiver() override;

    std::string open() override;
    void close() override;
    void tuneTo(Frequency frequency) override;
    void setVolume(std::uint8_t level) override;
    std::uint8_t readStatus() override;
    // Until the demodulator has measured the frequency tuned now, the status tells nothing.
    bool statusCurrent() const override { return statusCurrent_; }
    std::optional<int> signalStrength() const override;
    // Carrier-to-noise ratio in dB.
    std::optional<SignalMeasure> signalMeasure() const override;
    std::string_view stationName() const override { return stationName_; }
    std::string_view radioText() const override { return radioText_; }
    int programmeType() const override { return programmeType_; }
    bool canMute() const override { return true; }
    // Its status is what the DSP thread last measured: reading it touches no device.
    ReceiverCapabilities capabilities() const override {
        return {.ranges = {{8750, 10800}},
                .volume = VolumeControl::OwnGain,
                .mute = true,
                .soundPlayed = true,
                .rds = true,
                .deemphasis = true,
                .forcedMono = true,
                .statusCostsNothing = true,
                .signalMeasured = true};
    }
    void setMuted(bool muted) override;
    void setDeemphasis(double seconds) override { deemphasisSeconds_.store(seconds); }
    void setForcedMono(bool mono) override { forcedMono_.store(mono); }
    std::string displayName() const override;
    std::string takeProblem() override;
    std::optional<StickCorrection> learntCorrection() const override;
    // Where the carrier lay from its channel at the last measure, in Hz, for tests.
    double carrierOffsetHz() const { return carrierOffsetHz_.load(); }

    // The sound output while open, for tests and benchmarks.
    const AudioOutput* audio() const { return audio_.get(); }
    PlayedSound* playedSound() override { return audio_.get(); }
    // The whole band read a span at a time, every station's RDS in a span at once.
    std::unique_ptr<BandSurvey> surveyBand(const Band& band) override;

private:
    void capture(StickUpkeep::Hold& hold);
    // The demodulator has measured the frequency tuned now, on a device that is there.
    bool measuresTuned() const;
    // Takes in the stick just opened: its name, its correction, the DSP for its rate.
    void takeStick();
    // DSP thread: a block has been demodulated `blocks` blocks after a tune to `centerHz`.
    void learnFrom(const FmDemodulator& demodulator, std::uint64_t blocks, double centerHz);
    void demodulate();
    void report(std::string problem);
    void applyGain();
    // DSP thread: a block captured during a survey, with the device tuned to `centerHz`.
    void survey(std::span<const std::complex<float>> block, double centerHz);
    void endSurvey(const std::shared_ptr<SurveyWork>& work);

    StickUpkeep upkeep_;
    StickCorrections corrections_;
    // Set by the window, taken by the DSP thread before its next block.
    std::atomic<double> deemphasisSeconds_;
    std::atomic<bool> forcedMono_{false};
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<FmDemodulator> demodulator_;  // used by the DSP thread only
    std::unique_ptr<SampleRing> iq_;              // capture to DSP, I and Q interleaved
    std::size_t block_ = 0;                       // samples per read: 5 ms
    std::thread dspThread_;
    bool open_ = false;
    bool statusCurrent_ = true;

    std::atomic<bool> ready_{false};         // the stick is open and the DSP built for it
    std::atomic<std::uint32_t> wakeups_{0};  // the DSP thread sleeps on it
    // The window asks for a frequency and counts its tunes; the capture thread applies the
    // latest, noting where in the I/Q the new frequency begins; the DSP thread measures it.
    std::atomic<double> requestedHz_{0};
    std::atomic<std::uint64_t> requestedTune_{0};
    std::atomic<std::uint64_t> appliedTune_{0};
    std::atomic<std::uint64_t> appliedAtSample_{0};
    std::atomic<double> appliedCenterHz_{0};
    // While a survey runs the capture thread tunes where it asks, not to the station.
    std::atomic<bool> surveying_{false};
    std::atomic<double> surveyCenterHz_{0};
    std::atomic<std::uint64_t> measuredTune_{~std::uint64_t{0}};
    std::atomic<std::uint8_t> status_{STATUS_MONO | STATUS_NO_SIGNAL};
    std::atomic<float> cnrDb_{-100};
    std::atomic<double> carrierOffsetHz_{0};

    std::atomic<std::uint8_t> volume_{3};
    std::atomic<bool> muted_{false};

    mutable std::mutex shared_;  // guards what follows
    std::uint64_t rdsTune_ = 0;
    std::string rdsName_, rdsText_;
    int rdsProgrammeType_ = -1;
    std::vector<std::string> problems_;
    std::shared_ptr<SurveyWork> survey_;
    std::string name_;  // the stick's, taken when it is opened
    std::string stickKey_;
    std::optional<PpmLearning> learning_;

    // The window thread's copies, refreshed by readStatus.
    std::string stationName_, radioText_;
    int programmeType_ = -1;
};
