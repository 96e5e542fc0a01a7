#pragma once

// What changed in the tuner. The listener reads the new values from the tuner itself.
enum class TunerChange {
    Frequency,
    Status,
    Volume,
    Presets,
    SetMode,
    StationName,
    RadioText,
    Muted,
    Scanning,
    Receiver,  // another receiver is in use
    Settings,  // the listener changed de-emphasis, mono or band
    TimeShift,  // paused, played on behind live, or live again
    Recording,  // a recording started or ended, on request or by itself
};

// Told of every change, whatever caused it: a click, a key, a tick, a scan step or a request
// from outside. Called on the tuner's one thread, after the change has been made.
class TunerListener {
public:
    virtual ~TunerListener() = default;
    virtual void tunerChanged(TunerChange what) = 0;
};
