#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "receiver/recording.h"
#include "ui/recording_timer.h"

class PlayedSound;
class TunerDialog;

// Recording what the listener hears, by hand and by timer, on whichever receiver kxtune plays
// the sound of. Every call comes from the window's thread; tick() about once a second keeps
// the timers and notices a recording that ended by itself.
class Recordings {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Saves the timers set; returns why it could not, or an empty text.
    using SaveTimers = std::function<std::string(const std::vector<RecordingTimer>&)>;

    Recordings(TunerDialog& tuner, std::vector<RecordingTimer> timers, SaveTimers save,
               Clock clock = std::chrono::system_clock::now);

    // Where recordings go; until it is set, a recording is refused.
    void useFolder(std::string folder) { folder_ = std::move(folder); }

    // Starts recording the station tuned now; returns why it cannot, or an empty text.
    std::string start(RecordingFormat format = RecordingFormat::flac);
    // Ends the recording; returns where it is, or why it ended early.
    std::string stop();
    bool recording() const { return on_ != nullptr; }
    // How the recording stands, or the last one ended.
    RecordingProgress progress() const;

    // Returns what the user should be told now, or an empty text.
    std::string tick();

    // Sets a timer; returns why it cannot be, or an empty text.
    std::string addTimer(const RecordingTimer& timer);
    const std::vector<RecordingTimer>& timers() const { return timers_; }
    // "Timed recordings set: ..." one a line; empty when none is.
    std::string timersText() const;

    // The window closes: the recording ends, and the user is told where it is.
    std::string atClose();

private:
    PlayedSound* currentSound() const;
    std::string startTimed(const RecordingTimer& timer);
    std::string endTimed();
    std::string saveTimers();
    void tune(Frequency frequency);

    TunerDialog& tuner_;
    std::vector<RecordingTimer> timers_;
    SaveTimers save_;
    Clock clock_;
    std::string folder_;

    PlayedSound* on_ = nullptr;  // the sound being recorded
    RecordingProgress last_;
    // The timed recording under way: its timer, and the frequency to tune back to.
    struct Timed {
        RecordingTimer timer;
        Frequency before;
    };
    std::optional<Timed> timed_;
};
