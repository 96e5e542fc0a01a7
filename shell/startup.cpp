/*
 * Carries the tuner from its first connection to the display through to the exit code. One
 * TunerState is filled from the profile, changed by the window and compared by the saver to find
 * what to store. The receiver is opened before the window and closed before the last save, on the
 * normal path as on a lost display. A run that a signal ends before the window is built saves
 * nothing.
 */
#include "shell/startup.h"

#include <utility>

#include "card/radio_card.h"
#include "resources/resource_ids.h"
#include "shell/profile_store.h"
#include "shell/recording_timer_store.h"
#include "shell/saved_preset_names.h"
#include "shell/saved_settings.h"
#include "shell/saved_survey.h"
#include "shell/settings_saver.h"
#include "shell/termination_signals.h"
#include "shell/tuner_state.h"
#include "shell/window_system.h"
#include "ui/recordings.h"
#include "ui/tuner_dialog.h"

namespace {

// Undoes createMessageQueue and initialize in reverse order, so both must have succeeded.
int endRun(WindowSystem& windows) {
    windows.destroyMessageQueue();
    windows.terminate();
    return 0;
}

// A failed save is told in a message box, so this has to come before endRun.
void saveAtClose(SettingsSaver& saver, WindowSystem& windows) {
    std::string saveProblem = saver.saveAtClose();
    if (!saveProblem.empty()) {
        windows.showMessageBox(TUNER_TITLE, saveProblem);
    }
}

}  // namespace

// Only the count matters, not what the argument says: 1 is the program name alone and gives the
// primary port, 2 or more the alternate.
std::uint16_t cardBasePortFor(int argumentCount) {
    return argumentCount == 1 ? PRIMARY_BASE_PORT : ALTERNATE_BASE_PORT;
}

int runTuner(int argumentCount, WindowSystem& windows, ProfileStore& profile, PortDriver& driver,
             std::FILE* standardOutput, ReceiverSources sources) {
    if (!windows.initialize()) {
        std::fputs(NO_DISPLAY_LINE, standardOutput);
        return 1;
    }
    if (!windows.createMessageQueue()) {
        std::fputs(NO_QUEUE_LINE, standardOutput);
        windows.terminate();
        return 2;
    }

    // A termination signal before the window exists ends the run at once: the user has seen
    // nothing and changed nothing, so nothing is saved.
    TunerState state;
    ProfileUse profileUse = loadSettings(state, profile, windows);
    if (terminationRequested()) {
        return endRun(windows);
    }
    // The saver copies the state here as what the profile holds, so it is built after the load and
    // before the window can change anything.
    SettingsSaver saver(state, profile, profileUse);

    ReceiverChoice receivers(driver, cardBasePortFor(argumentCount), profile, std::move(sources));
    std::string receiverProblem = receivers.openFirst();
    if (!receiverProblem.empty()) {
        // Not fatal: the window still opens.
        windows.showMessageBox(TUNER_TITLE, receiverProblem);
    }
    if (terminationRequested()) {
        receivers.closeCurrent();
        return endRun(windows);
    }

    TunerDialog dialog(state, receivers.current());
    dialog.offerReceivers(receivers);
    Recordings recordings(dialog, loadRecordingTimers(profile),
                          [&profile](const std::vector<RecordingTimer>& timers) {
                              return saveRecordingTimers(profile, timers);
                          });
    dialog.offerRecordings(recordings);
    SavedSurvey survey(profile);
    dialog.keepSurveysIn(survey);
    SavedPresetNames presetNames(profile);
    dialog.keepPresetNamesIn(presetNames);
    if (windows.loadDialog(dialog)) {
        // The process ends at once after this, with no destructor run.
        windows.whenDisplayLost([&] {
            receivers.closeCurrent();
            saveAtClose(saver, windows);
            receivers.finish();
        });
        windows.startTimer();
        // A save that fails once skips one check and is tried again after a second; from the
        // fourth failure in a row 15 are skipped, which makes eight seconds.
        windows.repeatWhileRunning(SAVE_CHECK_PERIOD, [&] { saver.saveChanges(); });
        windows.runDialog();
        // The file is finished before the sound it records ends with the receiver.
        std::string recorded = recordings.atClose();
        if (!recorded.empty()) {
            windows.showMessageBox(TUNER_TITLE, recorded);
        }
        // From here a lost display ends the process without the handler above, while the window is
        // taken down.
        windows.whenDisplayLost({});
        windows.stopTimer();
        windows.destroyDialog();
    }

    // Also reached when no window was built; the exit code is 0 then too.
    receivers.closeCurrent();
    saveAtClose(saver, windows);
    return endRun(windows);
}
