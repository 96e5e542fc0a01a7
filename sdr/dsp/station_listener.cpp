/*
 * Runs each I/Q block through one chain: channel filter, quality measurement, discriminator, pilot
 * loop, RDS demodulator and decoder. The stages share buffers sized once for largestBlock, and
 * only the first count samples of them are valid in a call. The getters report what the latest
 * block left behind.
 */
#include "sdr/dsp/station_listener.h"

// Members initialise in the order the class declares them, so channel_ must stay ahead of those
// that ask it for their rate or buffer size.
StationListener::StationListener(double inputRate, double offsetHz, std::size_t largestBlock)
    : offsetHz_(offsetHz),
      channel_(inputRate, largestBlock),
      quality_(channel_.outputRate()),
      discriminator_(channel_.outputRate()),
      pilot_(channel_.outputRate()),
      rdsDemodulator_(channel_.outputRate(), channel_.outputRoom(largestBlock)),
      channelSamples_(channel_.outputRoom(largestBlock)),
      mpx_(channelSamples_.size()),
      subcarrier_(channelSamples_.size()),
      bits_(rdsDemodulator_.bitsRoom(mpx_.size())) {
    // The filter takes its station from a quarter of the rate; this one lies elsewhere.
    channel_.setCarrierOffset(offsetHz - inputRate / 4);
}

void StationListener::execute(std::span<const std::complex<float>> iq) {
    std::size_t count = channel_.execute(iq, channelSamples_);
    std::span<const std::complex<float>> channel(channelSamples_.data(), count);
    quality_.execute(channel, 0);
    std::span<float> mpx(mpx_.data(), count);
    discriminator_.execute(channel, mpx);
    pilot_.execute(mpx, std::span(subcarrier_).first(count));
    std::size_t bits = rdsDemodulator_.execute(mpx, bits_);
    rdsDecoder_.execute(std::span(bits_).first(bits));
}
