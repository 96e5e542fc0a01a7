#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

// The least-squares line through the last N of a series of equally spaced values, kept up to date
// in constant time per value for a real-time thread. The sums are exact integers, taken against
// the newest value, so hours of sliding leave no rounding behind and nothing grows without bound.
template <std::size_t N>
class SlidingLine {
public:
    struct Fit {
        double slope;          // per step
        double standardError;  // of the slope, from the scatter about the line
    };

    // Returns the value that fell out, if one did.
    std::optional<std::int64_t> add(std::int64_t value) {
        std::optional<std::int64_t> fallen;
        if (count_ == N) {
            fallen = values_[next_];
            std::int64_t oldest = values_[next_] - base_;
            sum_ -= oldest;
            weighted_ -= sum_;
            squares_ -= oldest * oldest;
            --count_;
        }
        std::int64_t shift = value - base_;
        weighted_ += count_ * shift;
        sum_ += shift;
        squares_ += shift * shift;
        values_[next_] = value;
        next_ = (next_ + 1) % N;
        ++count_;
        squares_ += count_ * shift * shift - 2 * shift * sum_;
        weighted_ -= shift * (count_ * (count_ - 1) / 2);
        sum_ -= count_ * shift;
        base_ = value;
        return fallen;
    }

    void clear() {
        count_ = 0;
        sum_ = weighted_ = squares_ = 0;
    }

    std::size_t count() const { return static_cast<std::size_t>(count_); }

    // Needs three values at least.
    Fit fit() const {
        auto n = static_cast<double>(count_);
        double sum = static_cast<double>(sum_);
        double spread = n * (n * n - 1) / 12;
        double covariance = static_cast<double>(weighted_) - (n - 1) / 2 * sum;
        double slope = covariance / spread;
        double scatter = static_cast<double>(squares_) - sum * sum / n - slope * covariance;
        return {slope, std::sqrt(std::fmax(scatter, 0.0) / (n - 2) / spread)};
    }

private:
    std::array<std::int64_t, N> values_{};
    std::size_t next_ = 0;
    std::int64_t count_ = 0;
    std::int64_t base_ = 0;
    // Against base_: the values, each times its place (the oldest 0), and their squares.
    std::int64_t sum_ = 0, weighted_ = 0, squares_ = 0;
};
