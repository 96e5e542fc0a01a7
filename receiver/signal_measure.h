#pragma once

// The signal as a receiver measures it, in its own unit.
struct SignalMeasure {
    double value;
    double fullScale;  // where a meter reads full
    const char* unit;  // "%", "dB"
};
