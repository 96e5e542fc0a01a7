#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sdr/dsp/channel_filter.h"
#include "sdr/dsp/fm_discriminator.h"
#include "sdr/dsp/pilot_pll.h"
#include "sdr/dsp/rds_decoder.h"
#include "sdr/dsp/rds_demodulator.h"
#include "sdr/dsp/signal_quality.h"

// One station of a wide capture, listened to without its sound: its channel taken out of the
// I/Q wherever it lies, measured, its pilot looked for and its RDS decoded. Several of them
// side by side read every station of a span at once. execute() does not allocate.
class StationListener {
public:
    // `offsetHz`: where the station lies from the frequency the device is tuned to.
    StationListener(double inputRate, double offsetHz, std::size_t largestBlock);
    StationListener(const StationListener&) = delete;
    StationListener& operator=(const StationListener&) = delete;

    void execute(std::span<const std::complex<float>> iq);

    double offsetHz() const { return offsetHz_; }
    bool station() const { return quality_.station(); }
    double cnrDb() const { return quality_.cnrDb(); }
    bool pilot() const { return pilot_.locked(); }
    const RdsDecoder& rds() const { return rdsDecoder_; }

private:
    double offsetHz_;
    ChannelFilter channel_;
    SignalQuality quality_;
    FmDiscriminator discriminator_;
    PilotPll pilot_;
    RdsDemodulator rdsDemodulator_;
    RdsDecoder rdsDecoder_;
    std::vector<std::complex<float>> channelSamples_;
    std::vector<float> mpx_, subcarrier_;
    std::vector<std::uint8_t> bits_;
};
