#pragma once

#include <string>
#include <vector>

#include "shell/profile_store.h"
#include "ui/recording_timer.h"

// The timed recordings set, kept in the profile under KXTUNE "TIMERS": 17 bytes each, little
// endian: start (8, seconds since the epoch), duration in seconds (4), frequency (4), preset (1).
std::vector<RecordingTimer> loadRecordingTimers(const ProfileStore& profile);
std::string saveRecordingTimers(ProfileStore& profile, const std::vector<RecordingTimer>& timers);
