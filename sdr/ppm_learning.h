#pragma once

#include <array>
#include <cstddef>
#include <optional>

// Learns a stick's frequency error from where strong stations' carriers lie. Each station gives
// its own estimate (its carrier's offset over the frequency tuned); the error is the median over
// the stations heard lately, so one station that is itself off its channel does not move it.
// Hears without allocating.
class PpmLearning {
public:
    // The stations kept, the latest replacing the longest unheard.
    static constexpr std::size_t STATIONS = 15;

    // `appliedPpm`: the correction the stick already works with, which the offsets do not show.
    explicit PpmLearning(double appliedPpm) : appliedPpm_(appliedPpm) {}

    // A station's carrier lies `offsetHz` from where a stick tuned to `tunedHz` without error
    // would show it; each tuned frequency stands for its station.
    void heard(double tunedHz, double offsetHz);
    // The stick's whole error; nothing before a station has been heard.
    std::optional<double> ppm() const;

private:
    struct Station {
        double hz = 0;
        double ppm = 0;
        std::size_t heardAt = 0;
    };

    double appliedPpm_;
    std::array<Station, STATIONS> stations_{};
    std::size_t count_ = 0;
    std::size_t hearings_ = 0;
};
