#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "sdr/dsp/audio_resampler.h"
#include "sdr/dsp/neighbourhood_meter.h"
#include "sdr/dsp/channel_filter.h"
#include "sdr/dsp/fm_discriminator.h"
#include "sdr/dsp/rds_decoder.h"
#include "sdr/dsp/rds_demodulator.h"
#include "sdr/dsp/signal_quality.h"
#include "sdr/dsp/stereo_decoder.h"

struct FmDemodulatorSettings {
    double inputRate;          // I/Q samples per second, the station at a quarter of it
    double deemphasisSeconds;  // 50e-6 or 75e-6
    double outputRate;         // audio frames per second
    std::size_t largestBlock;  // the most I/Q samples one execute() receives
};

// The whole receiver after the device: I/Q in, stereo audio, station and pilot status and RDS
// out. The multiplex signal runs at the channel filter's output rate (about 400 kHz), the audio
// at an eighth of that until the resampler brings it to the output's rate. The carrier is
// followed where it lies (AFC), so an offset gives the sound no DC. Between stations the sound
// fades out (10 ms) instead of playing noise, and it fades in again on a station, so a retune
// makes no click; a weak station fades down gradually (soft mute). Built once per device rate;
// execute() does not allocate.
class FmDemodulator {
public:
    static constexpr double FADE_SECONDS = 0.01;

    explicit FmDemodulator(const FmDemodulatorSettings& settings);
    FmDemodulator(const FmDemodulator&) = delete;
    FmDemodulator& operator=(const FmDemodulator&) = delete;

    // Interleaved stereo frames at the output rate, valid until the next call.
    std::span<const float> execute(std::span<const std::complex<float>> iq);
    // Forgets the station: to be called when the device has been retuned.
    void reset();
    // Makes `factor` times as many output frames as the output rate asks for (within
    // DriftCorrection::MAX_CORRECTION of 1), so the sound follows the output's clock.
    void setOutputRateFactor(double factor);
    // The listener's settings, taken from the next block on without a click: mono glides in
    // as the stereo blend does.
    void setDeemphasis(double seconds) { stereo_.setDeemphasis(seconds); }
    void setForcedMono(bool mono) { forcedMono_ = mono; }

    // Whether the measurement since the last reset has covered a whole window.
    bool measured() const { return quality_.measured(); }
    bool station() const { return quality_.station(); }
    bool stereo() const { return stereoShown_; }
    // The carrier against the noise floor beside the channel, over a 200 kHz channel: a
    // neighbour's sidebands in the channel do not lower it, so they neither blend nor mute.
    double cnrDb() const { return cnrDb_; }
    // How far the carrier lies from where the station belongs, as followed.
    double carrierOffsetHz() const { return channel_.carrierOffset(); }
    const RdsDecoder& rds() const { return rdsDecoder_; }

private:
    void followCarrier();
    void judgeNeighbours();
    void judgeStereo();
    float stereoShare() const;

    NeighbourhoodMeter spectrum_;
    ChannelFilter channel_;
    double mpxRate_;
    SignalQuality quality_;
    FmDiscriminator discriminator_;
    StereoDecoder stereo_;
    RdsDemodulator rdsDemodulator_;
    RdsDecoder rdsDecoder_;
    std::vector<std::complex<float>> channelSamples_;
    std::vector<float> mpx_;
    std::vector<std::uint8_t> bits_;
    std::vector<std::complex<float>> decoded_;
    std::size_t followedWindows_ = 0;
    double cnrDb_ = -100;
    bool stereoShown_ = false;
    bool forcedMono_ = false;
    float gain_ = 0, gainStep_;
    double outputRatio_;  // output frames per audio frame, uncorrected
    AudioResampler resampler_;
    std::vector<std::complex<float>> output_;
};
