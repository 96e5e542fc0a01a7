#pragma once

#include <chrono>
#include <vector>

#include "receiver/frequency.h"

// How the volume slider reaches the sound.
enum class VolumeControl {
    DeviceLevels,  // the device has a volume of its own
    OwnGain,       // kxtune plays the sound and sets its gain
    None,          // nothing can change it: the slider says so
};

// A stretch of frequencies the device tunes, both ends included.
struct TuningRange {
    Frequency lowest;
    Frequency highest;
};

// What a receiver can do, asked once after it is open.
struct ReceiverCapabilities {
    // The frequencies it tunes; the tuner keeps to the part of its band that they cover.
    std::vector<TuningRange> ranges;
    bool hardwareSeek = false;  // the device finds the next station itself
    VolumeControl volume = VolumeControl::DeviceLevels;
    bool mute = false;
    bool soundPlayed = false;  // kxtune plays its sound, so "Play the radio's sound" applies
    bool rds = false;
    // The listener may change its de-emphasis (50 or 75 us) and have it play in mono.
    bool deemphasis = false;
    bool forcedMono = false;
    // Asking its status costs nothing (no device access), so it is asked while minimised.
    bool statusCostsNothing = false;
    // It measures the signal (Receiver::signalMeasure) once its status has been read.
    bool signalMeasured = false;
    // How long after a tune its status tells of the new frequency: a scan waits so long.
    std::chrono::milliseconds settling{50};
};
