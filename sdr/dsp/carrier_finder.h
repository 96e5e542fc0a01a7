#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Finds the stations in an averaged power spectrum (bins from -rate/2 to +rate/2, 0 Hz in the
// middle), on the channels it is given.
//
// The noise floor is a low percentile of the bins, which holds while stations fill most of a
// span. A channel holds a station when the power within CORE_HZ of it stands MARGIN_DB above
// the floor, is centred on the channel (a neighbour's sidebands lean towards the neighbour), and
// no channel less than STATION_DISTANCE_HZ away holds more (on a grid finer than 200 kHz a
// station's sidebands reach the next channel). Neighbours 200 kHz apart are two stations.
class CarrierFinder {
public:
    static constexpr double CORE_HZ = 75e3;
    static constexpr double MARGIN_DB = 8;
    static constexpr double LARGEST_LEAN_HZ = 25e3;
    static constexpr double STATION_DISTANCE_HZ = 200e3;

    // The floor is taken within `usableHz` of the middle, where the device's filter is flat.
    CarrierFinder(std::span<const float> power, double binHz, double usableHz);

    // Power per bin of the noise alone.
    float noiseFloor() const { return floor_; }
    // The channels, given as offsets from the tuned frequency, that hold a station: their
    // indices in `channelOffsets`.
    std::vector<std::size_t> stations(std::span<const double> channelOffsets) const;

private:
    struct Core {
        double mean;    // power per bin
        double centre;  // from the channel, Hz
    };
    Core coreAt(double offsetHz) const;

    std::span<const float> power_;
    double binHz_;
    float floor_;
};
