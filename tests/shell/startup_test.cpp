/*
 * Runs the whole tuner through runTuner with fakes for the port, the window system and, in the
 * module tests, the receiver. The fakes append to one shared log, so a test can compare the order
 * of steps across them. The fake runDialog has no event loop: it calls whileRunning, where a test
 * acts as the user and the timer, and the window counts as closed when that returns. Results are
 * then read from the log, the exit code, the printed text, the window's fields and the profile, a
 * real file in a temporary folder.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "card/port_driver.h"
#include "resources/resource_ids.h"
#include "shell/profile_store.h"
#include "shell/window_system.h"
#include "support/forked_child.h"
#include "support/profile_file.h"
#include "support/recording_window.h"
#include "support/temporary_directory.h"
#include "ui/tuner_dialog.h"

namespace {

// Start-up's steps, the card's requests and the logic's calls to its window, in one order.
using Log = std::vector<std::string>;

// Answers without hardware: a read gives 0xFF, a write is accepted, and a text in problem makes
// the opening fail, after it has been logged.
class LoggingPort final : public PortDriver {
public:
    explicit LoggingPort(Log& log) : log_(log) {}
    std::string openPortDriver(std::uint16_t port) override {
        log_.push_back("open " + hex(port));
        return problem;
    }
    void closePortDriver() override { log_.push_back("close"); }
    int readPort(std::uint16_t port, int, std::uint32_t& value) override {
        value = 0xFF;
        log_.push_back("r " + hex(port));
        return 0;
    }
    int writePort(std::uint16_t port, int, std::uint32_t value) override {
        log_.push_back("w " + hex(port) + " " + hex(value));
        return 0;
    }
    std::string problem;

private:
    static std::string hex(std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }
    Log& log_;
};

// Logs each step by name through step() and answers from the flags below, which a test clears to
// make a step fail. Handing over the display-loss and repeated tasks is not logged, so it does not
// show in the expected orders.
class FakeWindowSystem final : public WindowSystem {
public:
    explicit FakeWindowSystem(Log& log) : log_(log) {}

    bool initialize() override { return step("initialize", display); }
    bool createMessageQueue() override { return step("createMessageQueue", queue); }
    void showMessageBox(const std::string& title, const std::string& text) override {
        log_.push_back("messageBox " + title + ": " + text);
    }
    bool loadDialog(TunerDialog& dialog) override {
        // Logged first, so that a dialog that cannot be created still shows as tried.
        step("loadDialog", true);
        if (!dialogCreated) {
            return false;
        }
        dialog_ = &dialog;
        // Sets the window up after the loadDialog entry, so the port writes this causes come after
        // it in the log.
        dialog.initialize(window);
        return true;
    }
    void whenDisplayLost(std::function<void()> finish) override {
        finishAfterDisplayLoss = std::move(finish);
    }
    void startTimer() override { step("startTimer", true); }
    // Drops the interval and keeps the task; a test calls it by hand, with no waiting.
    void repeatWhileRunning(std::chrono::milliseconds, std::function<void()> task) override {
        repeated = std::move(task);
    }
    void runDialog() override {
        step("runDialog", true);
        if (whileRunning) {
            whileRunning(*dialog_);
        }
    }
    void stopTimer() override { step("stopTimer", true); }
    void destroyDialog() override {
        step("destroyDialog", true);
        dialog_->destroy();
    }
    void destroyMessageQueue() override { step("destroyMessageQueue", true); }
    void terminate() override { step("terminate", true); }

    bool display = true;
    bool queue = true;
    bool dialogCreated = true;
    std::function<void(TunerDialog&)> whileRunning;
    std::function<void()> finishAfterDisplayLoss;
    std::function<void()> repeated;  // what the event loop would call while the window runs
    RecordingWindow window;

private:
    bool step(const char* name, bool result) {
        log_.push_back(name);
        return result;
    }
    Log& log_;
    TunerDialog* dialog_ = nullptr;
};

// A receiver of a kind beyond the card, whose close shows in start-up's log.
class ModuleReceiver final : public Receiver {
public:
    explicit ModuleReceiver(Log& log) : log_(log) {}
    std::string open() override { return {}; }
    void close() override { log_.push_back("receiver close"); }
    void tuneTo(Frequency) override {}
    void setVolume(std::uint8_t) override {}
    std::uint8_t readStatus() override { return STATUS_MONO | STATUS_NO_SIGNAL; }
    std::string displayName() const override { return "Module radio"; }

private:
    Log& log_;
};

struct StartupTest : testing::Test {
    // home, profile and log come first, as the members after them are built from a path or a
    // reference to them.
    TemporaryDirectory home;
    ProfileStore profile{home.path() / "kxtune" / "profile.sqlite"};
    Log log;
    LoggingPort port{log};
    FakeWindowSystem windows{log};

    // Runs the tuner and returns its exit code, with what it printed in `printed`.
    int run(int argumentCount, ReceiverSources sources = {}) {
        std::FILE* out = std::tmpfile();
        int code = runTuner(argumentCount, windows, profile, port, out, std::move(sources));
        // A stream that was written to must be repositioned before it is read.
        std::rewind(out);
        char buffer[256] = {};
        std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, out);
        std::fclose(out);
        printed.assign(buffer, length);
        return code;
    }

    void storeVersion(std::uint32_t version) {
        // Writes a four-byte entry, low byte first; only versions up to 255 fit, as the upper
        // three bytes are fixed at 0.
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(version), 0, 0, 0};
        ProfileEntry entry{"VER", {bytes, bytes + 4}};
        ASSERT_EQ(profile.writeEntries("ZENTUNE", {&entry, 1}), "");
    }

    std::vector<std::string> stepsOnly() const {
        std::vector<std::string> steps;
        for (const std::string& line : log) {
            // Leaves out port reads and writes, so the order of steps can be compared whatever
            // tuning sends. rfind with position 0 tests the start of the line alone, and the blank
            // keeps runDialog, which also begins with r.
            if (line.rfind("w ", 0) != 0 && line.rfind("r ", 0) != 0) {
                steps.push_back(line);
            }
        }
        return steps;
    }

    std::string printed;
};

TEST_F(StartupTest, WithoutADisplayPrintsTheFirstLineAndLeavesEverythingAlone) {
    windows.display = false;
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(printed, "Unable to initialize anchor block handle.\n");
    // No terminate follows, since initialize itself failed; in the next test, where it succeeded,
    // terminate is logged.
    EXPECT_EQ(log, Log{"initialize"});
    EXPECT_FALSE(std::filesystem::exists(profile.path()));
}

TEST_F(StartupTest, WithoutAQueuePrintsTheSecondLineAndLeavesTheProfileAlone) {
    storeVersion(2);
    auto before = std::filesystem::last_write_time(profile.path());
    windows.queue = false;
    EXPECT_EQ(run(1), 2);
    EXPECT_EQ(printed, "Unable to create message queue.\n");
    // There is no message box and no open: the run ends before the settings are loaded or the card
    // is touched.
    EXPECT_EQ(log, (Log{"initialize", "createMessageQueue", "terminate"}));
    EXPECT_EQ(std::filesystem::last_write_time(profile.path()), before);
}

TEST_F(StartupTest, ANormalRunInOrder) {
    storeVersion(0);  // makes loadSettings show its box, so its place in the order shows
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(printed, "");
    Log expected = {
        "initialize",
        "createMessageQueue",
        "messageBox Information: Read invalid version info. from USER.INI",
        "open 0x350",
        "loadDialog",
        "startTimer",
        "runDialog",
        "stopTimer",
        "destroyDialog",
        "close",
        "destroyMessageQueue",
        "terminate",
    };
    EXPECT_EQ(stepsOnly(), expected);

    // The card's first writes: the initial latch, then the window's volume and tune.
    auto open = std::find(log.begin(), log.end(), "open 0x350");
    ASSERT_EQ(std::count(log.begin(), open, "w 0x350 0x4"), 0);
    EXPECT_EQ(*(open + 1), "w 0x350 0x4");
    EXPECT_EQ(*(open + 2), "loadDialog");
    EXPECT_EQ(*(open + 3), "w 0x350 0x5");
    // Skips the four entries checked above and counts the port writes up to the end of the run, so
    // one more or one fewer fails.
    EXPECT_EQ(std::count_if(open + 4, log.end(),
                            [](const std::string& line) { return line.rfind("w ", 0) == 0; }),
              49);
    EXPECT_EQ(windows.window.texts[ENT_FREQUENCY], "87.50");
}

TEST_F(StartupTest, TheArgumentCountChoosesThePort) {
    // Only a count of exactly 1 gives 0x350; 0 behaves like 2 and 5.
    const struct {
        int argumentCount;
        const char* open;
    } cases[] = {{1, "open 0x350"}, {2, "open 0x358"}, {5, "open 0x358"}, {0, "open 0x358"}};
    for (const auto& c : cases) {
        log.clear();
        run(c.argumentCount);
        EXPECT_EQ(std::count(log.begin(), log.end(), c.open), 1) << c.argumentCount;
    }
}

TEST_F(StartupTest, WithoutADialogTheCardIsClosedAndTheSettingsSaved) {
    windows.dialogCreated = false;
    EXPECT_EQ(run(1), 0);
    // The timer, runDialog and destroyDialog steps are missing, but closing, saving and clean-up
    // still happen, and the exit code stays 0.
    EXPECT_EQ(stepsOnly(), (Log{"initialize", "createMessageQueue", "open 0x350", "loadDialog",
                                "close", "destroyMessageQueue", "terminate"}));
    std::uint8_t version[4] = {};
    ASSERT_TRUE(profile.reader().readData("ZENTUNE", "VER", version, 4));
    EXPECT_EQ(version[0], 1);
    std::uint8_t frequency[4] = {};
    ASSERT_TRUE(profile.reader().readData("ZENTUNE", "LASTFREQ", frequency, 4));
    // The shift binds tighter than the or: 0x2E | 0x22 << 8 is 0x222E, which is 8750.
    EXPECT_EQ(frequency[0] | frequency[1] << 8, 8750);
}

TEST_F(StartupTest, WhatTheUserChangedIsSavedAfterTheCardIsClosed) {
    // From the default 8750 one step up gives 8770. Preset 12 takes it without BTN_SET_PICK, and
    // the slider's 25 ends as volume level 1.
    windows.whileRunning = [](TunerDialog& dialog) {
        dialog.command(BTN_STATION_UP);
        dialog.command(BTN_PRESET_12);
        dialog.control(SLD_VOLUME, SLN_CHANGE, 25);
    };
    run(1);
    std::uint8_t presets[48] = {};
    ASSERT_TRUE(profile.reader().readData("ZENTUNE", "PROGRAMMED", presets, 48));
    // Preset 12 has index 11, and a slot takes four bytes, so it starts at byte 44.
    EXPECT_EQ(presets[44] | presets[45] << 8, 8770);
    std::uint8_t volume[4] = {9, 9, 9, 9};
    ASSERT_TRUE(profile.reader().readData("ZENTUNE", "VOLUME", volume, 4));
    EXPECT_EQ(std::vector<std::uint8_t>(volume, volume + 4),
              (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST_F(StartupTest, AChangeIsSavedWhileTheWindowRuns) {
    // With 0xEE in place, a read that fails cannot pass the count of zero bytes below.
    std::vector<std::uint8_t> presets(48, 0xEE);
    windows.whileRunning = [&](TunerDialog& dialog) {
        windows.repeated();
        EXPECT_FALSE(std::filesystem::exists(profile.path())) << "saved with nothing changed";
        dialog.command(BTN_STATION_UP);
        dialog.command(BTN_SET_PICK);
        dialog.command(BTN_PRESET_1 + 1);
        windows.repeated();
        // Read while the window still runs, so the save at the close cannot account for the
        // preset.
        profile.reader().readData("ZENTUNE", "PROGRAMMED", presets.data(), presets.size());
    };
    run(1);
    EXPECT_EQ(presets[4] | presets[5] << 8, 8770);
    // 8770 is 0x2242, two bytes other than zero, which leaves 48 - 2 = 46 zeros.
    EXPECT_EQ(std::count(presets.begin(), presets.end(), 0), 46);
}

TEST_F(StartupTest, ACardProblemIsShownAndTheWindowStillRuns) {
    port.problem = "no card here";
    EXPECT_EQ(run(1), 0);
    Log steps = stepsOnly();
    auto box =
        std::find(steps.begin(), steps.end(), "messageBox Norvik/KX FM Radio Card: no card here");
    ASSERT_NE(box, steps.end());
    EXPECT_EQ(*(box - 1), "open 0x350");
    EXPECT_EQ(*(box + 1), "loadDialog");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "runDialog"), steps.end());
}

TEST_F(StartupTest, AFailedSaveIsShownOnce) {
    // A file where the folder should be: the save cannot create its folder.
    std::filesystem::create_directories(home.path());
    std::FILE* blocker = std::fopen((home.path() / "kxtune").c_str(), "w");
    std::fclose(blocker);
    EXPECT_EQ(run(1), 0);
    Log steps = stepsOnly();
    auto box = std::find_if(steps.begin(), steps.end(), [](const std::string& line) {
        return line.rfind("messageBox Norvik/KX FM Radio Card: ", 0) == 0;
    });
    ASSERT_NE(box, steps.end());
    EXPECT_NE(box->find((home.path() / "kxtune").string()), std::string::npos) << *box;
    // The last save comes once the card is closed but while the message queue still exists, so its
    // failure can still be shown.
    EXPECT_EQ(*(box - 1), "close");
    EXPECT_EQ(*(box + 1), "destroyMessageQueue");
}

TEST_F(StartupTest, AProfileThatIsBusyAtTheStartIsToldAndKeptAtTheClose) {
    storeVersion(1);
    std::string before = fileBytes(profile.path());
    // Another program holds the profile for longer than a tuner waits, and lets go later.
    sqlite3* holder = openProfileFile(profile.path());
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    windows.whileRunning = [&](TunerDialog& dialog) {
        // Ends the other program's transaction, so the file is free for the save tried below.
        // Clearing the pointer turns the later sqlite3_close into a no-op, as it is for null; that
        // call matters when the window never ran.
        sqlite3_close(holder);
        holder = nullptr;
        dialog.command(BTN_STATION_UP);
        windows.repeated();
    };
    EXPECT_EQ(run(1), 0);
    sqlite3_close(holder);

    Log steps = stepsOnly();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[2], "messageBox Norvik/KX FM Radio Card: Cannot read the settings from " +
                            profile.path() +
                            ": database is locked. The tuner starts with the default settings "
                            "and leaves the saved ones as they are.");
    // The close adds no box of its own, though the change made meanwhile is not saved.
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& line) { return line.starts_with("messageBox"); }),
              1);
    EXPECT_EQ(windows.window.texts[ENT_FREQUENCY], "87.70");
    // The file is free again by now, yet a tuner that could not read it at the start leaves it as
    // it was.
    EXPECT_EQ(fileBytes(profile.path()), before);
}

// A kind of receiver beyond the card, from a module whose finish waits for what it still does
// for a receiver let go, such as a radio's close.
struct ModuleStartupTest : StartupTest {
    ReceiverModule radios;

    ModuleStartupTest() {
        radios.find = [] { return std::vector<FoundReceiver>{}; };
        radios.make = [this](const std::string&, const std::string&, const ReceiverSettings&) {
            return std::make_unique<ModuleReceiver>(log);
        };
        radios.finish = [this] { log.push_back("finish"); };
    }

    int runOnModule() {
        ReceiverSources sources;
        sources.environment.card = "v4l2";
        sources.module = [this](const char*, std::string&) { return &radios; };
        return run(1, std::move(sources));
    }

    // The receiver's close and the module's finish, in the order they came.
    std::string closeAndFinish() const {
        std::string steps;
        for (const std::string& line : log) {
            if (line == "receiver close" || line == "finish") {
                steps += line + "\n";
            }
        }
        return steps;
    }
};

TEST_F(ModuleStartupTest, TheModuleFinishesAfterItsReceiverIsClosedAtTheEndOfTheRun) {
    EXPECT_EQ(runOnModule(), 0);
    EXPECT_EQ(closeAndFinish(), "receiver close\nfinish\n");
}

// The process ends inside the loss of the display, with no destructor run: here a child does.
TEST_F(ModuleStartupTest, TheModuleFinishesBeforeTheProcessEndsOnALostDisplay) {
    std::filesystem::path told = home.path() / "told";
    // std::_Exit would end the test program itself, so the run takes place in a child.
    std::string child = inChildProcess([&] {
        windows.whileRunning = [&](TunerDialog&) {
            windows.finishAfterDisplayLoss();
            // The child's log is lost with it, so the steps go to a file. The temporary stream
            // closes at the end of this statement, which matters as std::_Exit runs no
            // destructors.
            std::ofstream(told) << closeAndFinish();
            std::_Exit(0);
        };
        runOnModule();
        // Reached only if the exit did not happen; the text then fails the check below.
        return std::string("the run went on after the display was lost");
    });
    EXPECT_EQ(child, "");
    std::ifstream file(told);
    std::string steps(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(steps, "receiver close\nfinish\n");
}

}  // namespace
