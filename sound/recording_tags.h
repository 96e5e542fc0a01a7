#pragma once

#include <sndfile.h>

#include "receiver/recording.h"

// Title = station, date = start, comment = frequency and receiver. Set before the first frame:
// some formats write their tags in the header.
void tagRecording(SNDFILE* file, const RecordingRequest& request);
