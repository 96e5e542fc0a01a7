/*
 * Turns a survey's stations into presets: one function picks the strongest and returns them by
 * frequency, the other tunes and stores such a list through the tuner's own commands.
 */
#include "ui/survey_presets.h"

#include <algorithm>

#include "resources/resource_ids.h"
#include "ui/frequency_text.h"
#include "ui/tuner_dialog.h"
#include "ui/tuner_requests.h"

namespace {

bool tune(TunerDialog& tuner, Frequency frequency) {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, frequency);
    return tuner.enterFrequency(text);
}

}  // namespace

std::vector<Frequency> strongestStations(const std::vector<SurveyedStation>& stations,
                                         std::size_t count) {
    std::vector<const SurveyedStation*> ranked;
    for (const SurveyedStation& station : stations) {
        ranked.push_back(&station);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto* a, const auto* b) {
        // Measured stations come first, then the higher value. Two unmeasured ones compare as
        // equal, and the stable sort leaves them in the order they came.
        if (a->signal.has_value() != b->signal.has_value()) {
            return a->signal.has_value();
        }
        return a->signal && a->signal->value > b->signal->value;
    });
    // The smaller of the two sizes, since growing the list would add null pointers.
    ranked.resize(std::min(count, ranked.size()));
    std::vector<Frequency> frequencies;
    for (const SurveyedStation* station : ranked) {
        frequencies.push_back(station->frequency);
    }
    std::sort(frequencies.begin(), frequencies.end());
    return frequencies;
}

void storeAsPresets(TunerDialog& tuner, const std::vector<Frequency>& frequencies) {
    Frequency before = tuner.state().currentFrequency;
    int number = 1;
    for (Frequency frequency : frequencies) {
        if (number > PRESET_COUNT) {
            break;
        }
        // The preset number moves on only after a tune that worked, so a refused frequency leaves
        // no gap.
        if (tune(tuner, frequency)) {
            storePreset(tuner, number++);
        }
    }
    if (tuner.state().currentFrequency != before) {
        tuner.returnTo(before);
    }
}
