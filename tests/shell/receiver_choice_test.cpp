/*
 * Runs the receiver choice against emulated radios, a recording card port and a fresh profile, and
 * checks which receiver it picks, what it reports and what it saves. The fixture owns the devices
 * and the V4L2 module, and hands them over through sources(), whose argument plays the part of the
 * KXTUNE_CARD setting. A typical test builds a ReceiverChoice, calls openFirst(), changes
 * something and then looks at the device, the profile or the count of live sounds. Radios open off
 * the calling thread, so their state is polled with eventually() or waited for with opened().
 * Tests of what is remembered build a second ReceiverChoice on the same profile.
 */
#include "shell/receiver_choice.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>

#include "card/radio_card.h"
#include "card/unavailable_port.h"
#include "emulated_radio.h"
#include "shell/profile_store.h"
#include "support/eventually.h"
#include "support/recording_port.h"
#include "support/temporary_directory.h"
#include "v4l2/queued_radio.h"
#include "v4l2/v4l2_module.h"

namespace {

// The sound a receiver would play, counted instead of heard; it plays once `playing` says so.
struct CountedSound final : ReceiverSound {
    // The count follows the object's life: one up here, one down in the destructor. A test can
    // thus tell a sound that was dropped from one that is merely not playing yet.
    CountedSound(int& alive, const bool& playing) : alive_(alive), playing_(playing) { ++alive_; }
    ~CountedSound() override { --alive_; }
    bool playing() const override { return playing_; }
    int& alive_;
    // Held by reference, so a test that flips the flag later changes the answer of sounds already
    // made.
    const bool& playing_;
};

// A USB radio whose sound comes from the sound card of the same USB device, where it has one.
EmulatedRadioSetup radio(const char* node, const char* card,
                         std::optional<int> soundCard = std::nullopt) {
    EmulatedRadioSetup setup;
    setup.node = node;
    setup.card = card;
    // Left empty, this describes a radio without a sound card of its own.
    setup.usbSoundCard = soundCard;
    return setup;
}

// Two emulated radios, the card on a recording backend and a fresh profile.
struct ReceiverChoiceTest : testing::Test {
    TemporaryDirectory home;
    ProfileStore profile{home.path() / "profile.sqlite"};
    // Declared ahead of the two references below, since members are initialised in declaration
    // order and both radios are added to this testbed.
    RadioTestbed testbed;
    EmulatedRadio& first = testbed.add(radio("radio0", "First Radio", 3));
    EmulatedRadio& second = testbed.add(radio("radio1", "Second Radio", 4));
    RecordingPort card;
    int soundsPlaying = 0;
    bool soundsReachTheServer = true;

    // The V4L2 module as start-up loads it, its sound counted; no SDR module to be had.
    ReceiverModule radios = countingSound(v4l2Module());

    // Replaces just the sound factory and leaves the module's other functions as loaded. The
    // lambda captures the fixture, and the sounds it makes refer to the fixture's counter and
    // flag, so they must not outlive the test.
    ReceiverModule countingSound(ReceiverModule module) {
        module.playSound = [this](const Receiver& receiver, std::string&) {
            // The cast picks out the V4L2 radios; any other receiver gets no sound and leaves the
            // counter alone.
            return dynamic_cast<const QueuedRadio*>(&receiver)
                       ? std::make_unique<CountedSound>(soundsPlaying, soundsReachTheServer)
                       : nullptr;
        };
        return module;
    }

    // Without an argument the environment names no card, so the choice falls to the saved entry or
    // to the default order.
    ReceiverSources sources(std::optional<std::string> named = std::nullopt) {
        ReceiverSources sources;
        sources.environment.card = named;
        // Returns a pointer to the fixture's own module, not a copy, so a test that alters radios
        // before building a ReceiverChoice has its change used.
        sources.module = [this](const char* kind, std::string& problem) -> const ReceiverModule* {
            if (std::string(kind) == "v4l2") {
                return &radios;
            }
            problem = "no SDR here";
            return nullptr;
        };
        return sources;
    }

    // A radio takes its device off the window's thread: what it can do is known once it has.
    static void opened(ReceiverChoice& receivers) {
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(eventually([&] { return !receivers.current().opening(); }));
    }

    // An absent entry gives nullopt, which keeps it apart from an entry that exists but holds no
    // bytes.
    std::optional<std::string> stored(const char* application, const char* key) {
        std::string value(64, '\0');
        auto length = profile.reader().readData(application, key, value.data(), value.size());
        if (!length) {
            return std::nullopt;
        }
        // Cut to the length read rather than at the first NUL, so a one-byte entry holding 0 comes
        // back as a string of size 1.
        value.resize(*length);
        return value;
    }
};

TEST_F(ReceiverChoiceTest, KxtuneCardNamesTheReceiver) {
    const struct {
        const char* named;
        const char* title;
        const char* choice;
    } cases[] = {
        {"hardware", "Norvik/KX FM Radio Card", "hardware"},
        {"virtual", "Norvik/KX FM Radio Card", "virtual"},
        {"v4l2", "First Radio", "v4l2:/dev/radio0"},
        {"v4l2:/dev/radio1", "Second Radio", "v4l2:/dev/radio1"},
    };
    // The passes share one profile, so the check after the loop covers all four names. A bare
    // "v4l2" ends up as "v4l2:/dev/radio0": the current choice names the device actually taken.
    for (const auto& c : cases) {
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources(c.named));
        EXPECT_EQ(receivers.openFirst(), "") << c.named;
        EXPECT_EQ(receivers.current().displayName(), c.title) << c.named;
        EXPECT_EQ(receivers.currentChoice(), c.choice) << c.named;
    }
    EXPECT_FALSE(stored("KXTUNE", "RECEIVER")) << "a choice by the environment is not saved";
}

TEST_F(ReceiverChoiceTest, AnUnknownNameListsTheValidOnesAndTheWindowRunsWithoutACard) {
    const struct {
        const char* named;
        const char* shown;
    } cases[] = {
        {"radio", "\"radio\""},
        {"v4l2:radio0", "\"v4l2:radio0\""},
        {"Virtual", "\"Virtual\""},
        {"v4l2:", "\"v4l2:\""},
        {"virtual\r\x1b[2J", "\"virtual\\r\\x1B[2J\""},
    };
    // Names match exactly: a capital letter or a missing device path after the colon is refused.
    // Control characters are shown escaped, so the carriage return and the escape sequence in the
    // last case appear in the message as plain text.
    for (const auto& [named, shown] : cases) {
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources(named));
        EXPECT_EQ(receivers.openFirst(),
                  std::string("KXTUNE_CARD is ") + shown +
                      ", which names no receiver. Valid values are hardware, virtual, v4l2, "
                      "v4l2:/dev/radioN, sdr, sdr:<SoapySDR arguments> or virtual-sdr.");
        // Tuning after the failure must still work on some receiver, one that reports no signal.
        receivers.current().tuneTo(8810);
        EXPECT_EQ(receivers.current().readStatus() & STATUS_NO_SIGNAL, STATUS_NO_SIGNAL);
    }
    // The recording port is shared by all passes, so zero means that none of the bad names led to
    // the card's port.
    EXPECT_EQ(card.accesses.size(), 0u);
}

TEST_F(ReceiverChoiceTest, WithoutAChoiceTheCardComesFirstWhenItsPortCanBeReached) {
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources());
    EXPECT_EQ(receivers.openFirst(), "");
    EXPECT_EQ(receivers.currentChoice(), "hardware");
    // Finding out whether the port can be reached and taking the card must together cost a single
    // open.
    EXPECT_EQ(card.opens, 1);
}

TEST_F(ReceiverChoiceTest, WithoutThePortTheFirstRadioIsTakenElseTheCardWithItsMessage) {
    // This port stands for a card that cannot be reached; its text is what openFirst() has to pass
    // on when there is no radio either.
    UnavailablePort noAccess("no access to the port");
    {
        ReceiverChoice receivers(noAccess, PRIMARY_BASE_PORT, profile, sources());
        EXPECT_EQ(receivers.openFirst(), "");
        EXPECT_EQ(receivers.currentChoice(), "v4l2:/dev/radio0");
        opened(receivers);
        // The unmuting happens on the radio's side after the opening, so it is polled.
        EXPECT_TRUE(eventually([&] { return !first.muted(); }));
    }
    // Both the devices and their sysfs entries go, so that the next ReceiverChoice finds no radio
    // to fall back on. The block above has ended by then, and its receiver with it.
    first.unplug();
    second.unplug();
    std::remove((testbed.root() + "/sys/class/video4linux/radio0").c_str());
    std::remove((testbed.root() + "/sys/class/video4linux/radio1").c_str());
    ReceiverChoice receivers(noAccess, PRIMARY_BASE_PORT, profile, sources());
    EXPECT_EQ(receivers.openFirst(), "no access to the port");
    EXPECT_EQ(receivers.currentChoice(), "hardware");
}

TEST_F(ReceiverChoiceTest, TheMenusChoiceSwitchesAtOnceIsSavedAndComesBackNextTime) {
    {
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources());
        receivers.openFirst();
        std::vector<std::string> offered;
        for (const ReceiverOffer& offer : receivers.offers()) {
            offered.push_back(offer.choice + " " + offer.label);
        }
        // The order is part of the check. No entry starting with "sdr:" appears, because sources()
        // supplies no SDR module, yet the virtual SDR is still listed.
        EXPECT_EQ(offered, (std::vector<std::string>{
                               "hardware Norvik/KX FM Radio Card at port 0x350",
                               "v4l2:/dev/radio0 First Radio (/dev/radio0)",
                               "v4l2:/dev/radio1 Second Radio (/dev/radio1)",
                               "virtual Virtual Norvik/KX FM Radio Card",
                               "virtual-sdr Virtual SDR",
                           }));
        EXPECT_EQ(receivers.switchTo("v4l2:/dev/radio1"), "");
        // Switching away gives the card's port back straight away, not when the ReceiverChoice
        // goes.
        EXPECT_EQ(card.closes, 1);
        EXPECT_EQ(receivers.current().displayName(), "Second Radio");
        opened(receivers);
        EXPECT_TRUE(eventually([&] { return !second.muted(); }));
        EXPECT_EQ(soundsPlaying, 1);
        EXPECT_EQ(receivers.switchTo("v4l2:/dev/radio0"), "");
        // Checked without polling: the old radio must already be muted when switchTo() returns, or
        // two radios could be heard together.
        EXPECT_TRUE(second.muted()) << "the radio left behind is closed";
        // The old radio's sound is gone and the new one's is there, so the count is 1 again; 2
        // would mean the first was left behind.
        EXPECT_EQ(soundsPlaying, 1);
    }
    EXPECT_EQ(soundsPlaying, 0);
    // Two switches were made, and the later one is what stays in the profile.
    EXPECT_EQ(stored("KXTUNE", "RECEIVER"), "v4l2:/dev/radio0");
    // The entry belongs to the KXTUNE application alone.
    EXPECT_FALSE(stored("ZENTUNE", "RECEIVER"));

    ReceiverChoice again(card, PRIMARY_BASE_PORT, profile, sources());
    again.openFirst();
    EXPECT_EQ(again.currentChoice(), "v4l2:/dev/radio0");
    // The saved radio is still in the profile here, so this shows that the environment wins over
    // it.
    ReceiverChoice overridden(card, PRIMARY_BASE_PORT, profile, sources("virtual"));
    overridden.openFirst();
    EXPECT_EQ(overridden.currentChoice(), "virtual");
}

TEST_F(ReceiverChoiceTest, ASavedChoiceThatIsNoReceiverIsPassedOver) {
    // The length 9 is given because the literal would otherwise end at its NUL and leave "hard".
    // The whole string of 4 + 1 + 4 bytes has to reach the profile.
    for (std::string saved :
         {std::string("radio0"), std::string("v4l2:/etc/passwd"), std::string("hard\0ware", 9)}) {
        ProfileEntry entry{"RECEIVER", {saved.begin(), saved.end()}};
        ASSERT_EQ(profile.writeEntries("KXTUNE", {&entry, 1}), "");
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources());
        // Unlike a bad name from the environment, a bad saved entry yields no message; the choice
        // goes on as if nothing were saved.
        EXPECT_EQ(receivers.openFirst(), "");
        EXPECT_EQ(receivers.currentChoice(), "hardware");
    }
}

TEST_F(ReceiverChoiceTest, TheSoundSettingIsSavedAndFollowed) {
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("v4l2"));
    receivers.openFirst();
    EXPECT_TRUE(receivers.soundPlayed());
    EXPECT_EQ(soundsPlaying, 1);
    EXPECT_EQ(receivers.setSoundPlayed(false), "");
    // Turning the setting off destroys the sound object, which is why the count drops.
    EXPECT_EQ(soundsPlaying, 0);
    EXPECT_EQ(stored("KXTUNE", "RADIO_SOUND"), std::string(1, '\0'));

    ReceiverChoice later(card, PRIMARY_BASE_PORT, profile, sources("v4l2"));
    later.openFirst();
    EXPECT_FALSE(later.soundPlayed());
    // The earlier ReceiverChoice is still alive but has dropped its sound, so a count of 0 speaks
    // for both.
    EXPECT_EQ(soundsPlaying, 0);
}

TEST_F(ReceiverChoiceTest, TheSoundChoiceAppliesOnlyToARadioWithItsOwnSoundCard) {
    testbed.add(radio("radio2", "Radio Without Sound Card"));
    for (const char* choice : {"virtual", "v4l2:/dev/radio2"}) {
        SCOPED_TRACE(choice);
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources(choice));
        receivers.openFirst();
        EXPECT_FALSE(receivers.soundChoiceApplies());
        EXPECT_NE(receivers.setSoundPlayed(false), "") << "refused where it does nothing";
        // A refused setting must leave no trace, or it would silence a radio with its own sound
        // card when one is chosen later.
        EXPECT_EQ(stored("KXTUNE", "RADIO_SOUND"), std::nullopt);
        EXPECT_EQ(soundsPlaying, 0);
    }
    // An entry saved by a kxtune that offered it everywhere does not silence a USB radio.
    ProfileEntry old{"SOUND", {0}};
    // The older entry uses the key "SOUND", while the setting is now kept under "RADIO_SOUND"; the
    // zero stored here must therefore have no effect.
    ASSERT_EQ(profile.writeEntries("KXTUNE", {&old, 1}), "");
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("v4l2:/dev/radio0"));
    receivers.openFirst();
    EXPECT_TRUE(receivers.soundChoiceApplies());
    EXPECT_TRUE(receivers.soundPlayed());
    EXPECT_EQ(soundsPlaying, 1);
}

TEST_F(ReceiverChoiceTest, TheRadioIsHeldMutedUntilItsSoundPlays) {
    // The sound object will be made and counted but say that it is not playing, which is the state
    // soundAwaited() reports.
    soundsReachTheServer = false;
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("v4l2"));
    receivers.openFirst();
    EXPECT_TRUE(receivers.soundAwaited());
    opened(receivers);
    EXPECT_TRUE(eventually([&] { return first.muted(); }))
        << "its own output would be heard elsewhere";
    soundsReachTheServer = true;
    // No call comes between the flag and this check, so the answer has to be asked of the sound
    // afresh.
    EXPECT_FALSE(receivers.soundAwaited());

    ASSERT_EQ(receivers.switchTo("v4l2:/dev/radio1"), "");
    opened(receivers);
    EXPECT_TRUE(eventually([&] { return !second.muted(); }))
        << "a sound that plays at once holds nothing";
    ASSERT_EQ(receivers.setSoundPlayed(false), "");
    // With the sound turned off there is nothing to wait for, so the radio must not be held back
    // on its account.
    EXPECT_FALSE(receivers.soundAwaited());
}

TEST_F(ReceiverChoiceTest, DeemphasisAndMonoApplyAtOnceAreSavedAndComeBack) {
    EmulatedRadioSetup withControl = radio("radio2", "Si470x");
    withControl.deemphasis = true;
    EmulatedRadio& device = testbed.add(withControl);
    {
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("v4l2:/dev/radio2"));
        receivers.openFirst();
        ListenerSettings& settings = *receivers.listenerSettings();
        EXPECT_TRUE(settings.deemphasisOffered());
        EXPECT_TRUE(settings.forcedMonoOffered());
        EXPECT_EQ(settings.setDeemphasis(75), "");
        EXPECT_EQ(settings.setForcedMono(true), "");
        // The setters return before the device has necessarily changed, hence the polling here and
        // below.
        EXPECT_TRUE(eventually([&] { return device.deemphasis() == V4L2_DEEMPHASIS_75_uS; }));
        EXPECT_TRUE(eventually([&] { return device.audioMode() == V4L2_TUNER_MODE_MONO; }));
        // 60 is not an accepted value; the refusal must leave the earlier 75 in force.
        EXPECT_NE(settings.setDeemphasis(60), "");
        EXPECT_EQ(settings.deemphasisMicroseconds(), 75);
    }
    // The entry is one byte holding the number of microseconds itself, here 75.
    EXPECT_EQ(stored("KXTUNE", "DEEMPHASIS"), std::string(1, 75));
    EXPECT_EQ(stored("KXTUNE", "MONO"), std::string(1, 1));

    device.unplug();  // it comes back as a fresh device: 50 us, stereo
    device.replug();
    ReceiverChoice later(card, PRIMARY_BASE_PORT, profile, sources("v4l2:/dev/radio2"));
    later.openFirst();
    // The saved value is expected at once, without waiting for the radio to open; the device
    // follows in the polled checks below.
    EXPECT_EQ(later.listenerSettings()->deemphasisMicroseconds(), 75);
    EXPECT_TRUE(later.listenerSettings()->forcedMono());
    EXPECT_TRUE(eventually([&] { return device.deemphasis() == V4L2_DEEMPHASIS_75_uS; }));
    EXPECT_TRUE(eventually([&] { return device.audioMode() == V4L2_TUNER_MODE_MONO; }));
}

TEST_F(ReceiverChoiceTest, TheCardOffersNoSettingsAndSavesNone) {
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("hardware"));
    receivers.openFirst();
    ListenerSettings& settings = *receivers.listenerSettings();
    EXPECT_FALSE(settings.deemphasisOffered());
    EXPECT_FALSE(settings.forcedMonoOffered());
    EXPECT_EQ(settings.bandsOffered().size(), 1u);
    EXPECT_EQ(settings.band(), CARD_BAND);
    // Counted after opening, so that only accesses caused by the refused settings would make a
    // difference.
    std::size_t accesses = card.accesses.size();
    EXPECT_NE(settings.setDeemphasis(75), "");
    EXPECT_NE(settings.setForcedMono(true), "");
    EXPECT_NE(settings.chooseBand("76-95"), "");
    EXPECT_EQ(card.accesses.size(), accesses) << "nothing reaches the card's port";
    for (const char* key : {"DEEMPHASIS", "MONO", "BAND"}) {
        EXPECT_EQ(stored("KXTUNE", key), std::nullopt) << key;
    }
}

TEST_F(ReceiverChoiceTest, TheDeemphasisFollowsTheBandPlanUntilTheListenerChooses) {
    for (const char* territory : {"US", "DE"}) {
        ReceiverSources where = sources("virtual");
        where.territory = territory;
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, where);
        receivers.openFirst();
        EXPECT_EQ(receivers.listenerSettings()->deemphasisMicroseconds(),
                  territory == std::string("US") ? 75 : 50);
    }
    // 50 differs from the 75 that the US territory would give, so the result below can come only
    // from the saved entry.
    ProfileEntry chosen{"DEEMPHASIS", {50}};
    ASSERT_EQ(profile.writeEntries("KXTUNE", {&chosen, 1}), "");
    ReceiverSources america = sources("virtual");
    america.territory = "US";
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, america);
    // openFirst() has not been called: the settings are read from the profile by the time the
    // ReceiverChoice is built.
    EXPECT_EQ(receivers.listenerSettings()->deemphasisMicroseconds(), 50);
}

TEST_F(ReceiverChoiceTest, ABandTheRadioCoversIsChosenSavedAndKeptToNextTime) {
    EmulatedRadioSetup wide = radio("radio2", "Wide Radio");
    // With the lower edge at 76 MHz, the bands starting at 76 come within reach beside the usual
    // one, while 65.8-74 lies wholly below it.
    wide.lowHz = 76'000'000;
    testbed.add(wide);
    {
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("v4l2:/dev/radio2"));
        receivers.openFirst();
        // The bands offered depend on the range the device reports, so they are read only after
        // the opening is done.
        opened(receivers);
        ListenerSettings& settings = *receivers.listenerSettings();
        std::vector<std::string> offered;
        for (const BandChoice& band : settings.bandsOffered()) {
            offered.push_back(band.name);
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"87.5-108", "76-95", "76-108"}));
        EXPECT_EQ(settings.band(), CARD_BAND);
        EXPECT_NE(settings.chooseBand("65.8-74"), "") << "a band it does not cover";
        EXPECT_EQ(settings.chooseBand("76-95"), "");
        // Frequencies count in steps of 10 kHz, so 76 MHz is 7600 and 95 MHz is 9500.
        EXPECT_EQ(settings.band(), (Band{7600, 9500, 9500, 10}));
    }
    ReceiverChoice later(card, PRIMARY_BASE_PORT, profile, sources("v4l2:/dev/radio2"));
    later.openFirst();
    opened(later);
    EXPECT_EQ(later.listenerSettings()->band(), (Band{7600, 9500, 9500, 10}));
    EXPECT_EQ(later.switchTo("virtual"), "");
    // The saved 76-95 stays in the profile but is not applied to a receiver that does not offer
    // it.
    EXPECT_EQ(later.listenerSettings()->band(), CARD_BAND) << "the card keeps its own band";
}

}  // namespace

namespace {

// A radio's close runs on after the choice lets go of it; the V4L2 module's finish waits for it.
TEST_F(ReceiverChoiceTest, EveryRadioLetGoIsMutedAndGivenBackOnceTheChoiceIsGone) {
    int finishes = 0;
    // The capture copies the module's own finish before the assignment replaces it, so the wrapper
    // calls the original and not itself.
    radios.finish = [&finishes, finish = radios.finish] {
        ++finishes;
        finish();
    };
    const struct {
        const char* named;
        const char* then;      // chosen in the menu after, or null
        EmulatedRadio* taken;  // the last radio taken, or null
    } cases[] = {
        {"v4l2", nullptr, &first},
        {"virtual", "v4l2:/dev/radio1", &second},
        {"v4l2:/dev/radio0", "virtual", &first},
        {"virtual", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named + std::string(" then ") + (c.then ? c.then : "nothing"));
        finishes = 0;
        {
            ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources(c.named));
            // Waits until the radio is really open and unmuted. Without this the mute checks at
            // the end could pass on a radio that had never been heard. The virtual card has no
            // device to poll and is skipped.
            auto plays = [&] {
                opened(receivers);
                if (receivers.currentChoice().starts_with("v4l2")) {
                    EXPECT_TRUE(eventually([&] { return !c.taken->muted(); }));
                }
            };
            EXPECT_EQ(receivers.openFirst(), "");
            plays();
            if (c.then) {
                EXPECT_EQ(receivers.switchTo(c.then), "");
                plays();
            }
        }
        // Once for the whole ReceiverChoice, also when a radio was left for the virtual card
        // before the end; not at all when no radio was ever taken.
        EXPECT_EQ(finishes, c.taken ? 1 : 0);
        if (c.taken) {
            // Read directly, with no polling: the radio's close must be complete by the time the
            // ReceiverChoice has been destroyed.
            EXPECT_TRUE(c.taken->muted());
            EXPECT_EQ(c.taken->handlesOpen(), 0);
        }
    }
}

TEST_F(ReceiverChoiceTest, AKindWhoseModuleCannotBeLoadedSaysSoAndTheWindowRunsOn) {
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("virtual-sdr"));
    // The text is the problem set by the module lookup in sources(), passed on unchanged.
    EXPECT_EQ(receivers.openFirst(), "no SDR here");
    EXPECT_EQ(receivers.current().readStatus() & STATUS_NO_SIGNAL, STATUS_NO_SIGNAL);
    EXPECT_EQ(card.accesses.size(), 0u) << "the card's port is left alone";
    std::vector<ReceiverOffer> offers = receivers.offers();
    // The search is anchored at position 0, so "virtual-sdr" is not counted though it contains
    // "sdr".
    EXPECT_EQ(std::count_if(
                  offers.begin(), offers.end(),
                  [](const ReceiverOffer& offer) { return offer.choice.rfind("sdr:", 0) == 0; }),
              0);
}

}  // namespace
