/*
 * Translates recording formats to their words and back through one table, so that both directions
 * always agree.
 */
#include "receiver/recording.h"

namespace {

struct Named {
    const char* name;
    RecordingFormat format;
};
constexpr Named FORMATS[] = {{"flac", RecordingFormat::flac},
                             {"opus", RecordingFormat::opus},
                             {"wav", RecordingFormat::wav}};

}  // namespace

// The match is exact, so "FLAC" is refused; on false `format` keeps its former value.
bool recordingFormatNamed(const std::string& name, RecordingFormat& format) {
    for (const Named& named : FORMATS) {
        if (name == named.name) {
            format = named.format;
            return true;
        }
    }
    return false;
}

const char* extensionOf(RecordingFormat format) {
    for (const Named& named : FORMATS) {
        if (named.format == format) {
            return named.name;
        }
    }
    // Reached only by a format that has no row in the table.
    return "flac";
}
