/*
 * Runs the tuner window several times on one profile and checks that preset names survive from run
 * to run. TunerRun loads the settings, builds logic and window around them and, when it goes out
 * of scope, closes the window and saves, so each TunerRun in the test stands for one run of the
 * program. A survey kept beforehand supplies the names, and the buttons' accessible names and tool
 * tips are what is compared.
 */
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "card/radio_card.h"
#include "card/virtual_card.h"
#include "resources/resource_ids.h"
#include "shell/saved_preset_names.h"
#include "shell/saved_settings.h"
#include "shell/saved_survey.h"
#include "support/recording_message_boxes.h"
#include "support/temporary_directory.h"
#include "ui/qt/rich_text.h"
#include "ui/qt/survey_window.h"
#include "ui/qt/tuner_window.h"
#include "ui/tuner_dialog.h"

namespace {

// One run of the real window on the virtual card with a real profile, put together as start-up
// does: the settings loaded first, saved when the run ends.
struct TunerRun {
    // Given in kHz here, while the survey and the presets count in steps of 10 kHz: 88100 is 8810
    // there.
    VirtualCard virtualCard{{{88100, false}, {99100, true}, {104300, false}}};
    RadioCard card{virtualCard};
    TunerState state;
    TunerState loaded;
    ProfileStore& profile;
    SavedSurvey survey{profile};
    SavedPresetNames names{profile};
    std::unique_ptr<TunerDialog> logic;
    std::unique_ptr<TunerWindow> window;

    explicit TunerRun(ProfileStore& store) : profile(store) {
        RecordingMessageBoxes boxes;
        loadSettings(state, profile, boxes);
        // A copy from before the window can change anything; saveSettings() gets both it and the
        // final state.
        loaded = state;
        card.openCard(PRIMARY_BASE_PORT);
        logic = std::make_unique<TunerDialog>(state, card);
        logic->keepSurveysIn(survey);
        logic->keepPresetNamesIn(names);
        window = std::make_unique<TunerWindow>(*logic);
        logic->initialize(*window);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~TunerRun() {
        // The window goes first, while the logic it was built on still exists and before the state
        // is saved.
        window.reset();
        EXPECT_EQ(saveSettings(state, loaded, profile), "");
    }

    // Joins the accessible name and the text of the tool tip, so one comparison covers both. A
    // missing button fails the test and gives an empty string instead of a null access.
    QString preset(int number) {
        auto* button = window->findChild<QPushButton*>(QStringLiteral("BTN_PRESET_%1").arg(number));
        EXPECT_NE(button, nullptr);
        return button ? button->accessibleName() + QStringLiteral(" | ") +
                            shownAsText(button->toolTip())
                      : QString();
    }
};

// The third station has no name, which lets the test tell a preset with a frequency alone from a
// named one.
SurveyResult namedSurvey() {
    SurveyResult result;
    for (auto [frequency, name] :
         {std::pair{8810u, "KX 88.10"}, std::pair{9910u, "JAZZLINE"}, std::pair{10430u, ""}}) {
        SurveyedStation station;
        station.frequency = frequency;
        station.name = name;
        result.stations.push_back(station);
    }
    return result;
}

}  // namespace

// Stored from the survey window, the presets keep their stations' names across restarts; a
// preset stored again with another frequency loses its name, the others keep theirs.
TEST(PresetNamesAcrossRestarts, StoredNamesComeBackAndGoWithTheirFrequency) {
    TemporaryDirectory folder;
    ProfileStore profile(folder.path() / "profile.sqlite");
    // Kept before the first run, so that its survey window has named stations to store.
    ASSERT_EQ(SavedSurvey(profile).keep(namedSurvey()), "");
    {
        TunerRun run(profile);
        SurveyWindow& survey = SurveyWindow::openFor(*run.window, *run.logic);
        survey.findChild<QPushButton*>("storePresets")->click();
        EXPECT_EQ(run.preset(1).toStdString(),
                  "Preset 1, 88.10 MHz, KX 88.10 | 88.10 MHz, KX 88.10");
    }
    {
        TunerRun run(profile);
        // The array counts from 0, the buttons from 1: index 1 is preset 2.
        EXPECT_EQ(run.state.presets[1], 9910u);
        EXPECT_EQ(run.preset(1).toStdString(),
                  "Preset 1, 88.10 MHz, KX 88.10 | 88.10 MHz, KX 88.10");
        EXPECT_EQ(run.preset(2).toStdString(),
                  "Preset 2, 99.10 MHz, JAZZLINE | 99.10 MHz, JAZZLINE");
        EXPECT_EQ(run.preset(3).toStdString(), "Preset 3, 104.30 MHz | 104.30 MHz");
        EXPECT_EQ(run.preset(4).toStdString(), "Preset 4, empty | Empty");
        // 87.50, where no station's name is known, into preset 1.
        run.logic->command(BTN_SET_PICK);
        run.logic->command(BTN_PRESET_1);
        EXPECT_EQ(run.preset(1).toStdString(), "Preset 1, 87.50 MHz | 87.50 MHz");
    }
    // Declared after the profile, this run ends first and can still save into it.
    TunerRun run(profile);
    EXPECT_EQ(run.preset(1).toStdString(), "Preset 1, 87.50 MHz | 87.50 MHz");
    EXPECT_EQ(run.preset(2).toStdString(), "Preset 2, 99.10 MHz, JAZZLINE | 99.10 MHz, JAZZLINE");
}
