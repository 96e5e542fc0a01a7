#include "shell/receiver_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "card/radio_card.h"
#include "card/unavailable_port.h"
#include "emulated_radio.h"
#include "shell/profile_store.h"
#include "support/recording_port.h"
#include "support/temporary_directory.h"
#include "v4l2/v4l2_module.h"
#include "v4l2/v4l2_radio.h"

namespace {

// The sound a receiver would play, counted instead of heard.
struct CountedSound final : ReceiverSound {
    explicit CountedSound(int& alive) : alive_(alive) { ++alive_; }
    ~CountedSound() override { --alive_; }
    int& alive_;
};

EmulatedRadioSetup radio(const char* node, const char* card) {
    EmulatedRadioSetup setup;
    setup.node = node;
    setup.card = card;
    return setup;
}

// Two emulated radios, the card on a recording backend and a fresh profile.
struct ReceiverChoiceTest : testing::Test {
    TemporaryDirectory home;
    ProfileStore profile{home.path() / "profile.sqlite"};
    RadioTestbed testbed;
    EmulatedRadio& first = testbed.add(radio("radio0", "First Radio"));
    EmulatedRadio& second = testbed.add(radio("radio1", "Second Radio"));
    RecordingPort card;
    int soundsPlaying = 0;

    // The V4L2 module as start-up loads it, its sound counted; no SDR module to be had.
    ReceiverModule radios = countingSound(v4l2Module());

    ReceiverModule countingSound(ReceiverModule module) {
        module.playSound = [this](const Receiver& receiver, std::string&) {
            return dynamic_cast<const V4l2Radio*>(&receiver)
                       ? std::make_unique<CountedSound>(soundsPlaying)
                       : nullptr;
        };
        return module;
    }

    ReceiverSources sources(std::optional<std::string> named = std::nullopt) {
        ReceiverSources sources;
        sources.environment.card = named;
        sources.module = [this](const char* kind, std::string& problem) -> const ReceiverModule* {
            if (std::string(kind) == "v4l2") {
                return &radios;
            }
            problem = "no SDR here";
            return nullptr;
        };
        return sources;
    }

    std::optional<std::string> stored(const char* application, const char* key) {
        std::string value(64, '\0');
        auto length = profile.reader().readData(application, key, value.data(), value.size());
        if (!length) {
            return std::nullopt;
        }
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
    for (const auto& [named, shown] : cases) {
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources(named));
        EXPECT_EQ(receivers.openFirst(),
                  std::string("KXTUNE_CARD is ") + shown +
                      ", which names no receiver. Valid values are hardware, virtual, v4l2, "
                      "v4l2:/dev/radioN, sdr, sdr:<SoapySDR arguments> or virtual-sdr.");
        receivers.current().tuneTo(8810);
        EXPECT_EQ(receivers.current().readStatus() & STATUS_NO_SIGNAL, STATUS_NO_SIGNAL);
    }
    EXPECT_EQ(card.accesses.size(), 0u);
}

TEST_F(ReceiverChoiceTest, WithoutAChoiceTheCardComesFirstWhenItsPortCanBeReached) {
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources());
    EXPECT_EQ(receivers.openFirst(), "");
    EXPECT_EQ(receivers.currentChoice(), "hardware");
    EXPECT_EQ(card.opens, 1);
}

TEST_F(ReceiverChoiceTest, WithoutThePortTheFirstRadioIsTakenElseTheCardWithItsMessage) {
    UnavailablePort noAccess("no access to the port");
    {
        ReceiverChoice receivers(noAccess, PRIMARY_BASE_PORT, profile, sources());
        EXPECT_EQ(receivers.openFirst(), "");
        EXPECT_EQ(receivers.currentChoice(), "v4l2:/dev/radio0");
        EXPECT_FALSE(first.muted());
    }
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
        EXPECT_EQ(offered, (std::vector<std::string>{
                               "hardware Norvik/KX FM Radio Card at port 0x350",
                               "v4l2:/dev/radio0 First Radio (/dev/radio0)",
                               "v4l2:/dev/radio1 Second Radio (/dev/radio1)",
                               "virtual Virtual Norvik/KX FM Radio Card",
                               "virtual-sdr Virtual SDR",
                           }));
        EXPECT_EQ(receivers.switchTo("v4l2:/dev/radio1"), "");
        EXPECT_EQ(card.closes, 1);
        EXPECT_EQ(receivers.current().displayName(), "Second Radio");
        EXPECT_FALSE(second.muted());
        EXPECT_EQ(soundsPlaying, 1);
        EXPECT_EQ(receivers.switchTo("v4l2:/dev/radio0"), "");
        EXPECT_TRUE(second.muted()) << "the radio left behind is closed";
        EXPECT_EQ(soundsPlaying, 1);
    }
    EXPECT_EQ(soundsPlaying, 0);
    EXPECT_EQ(stored("KXTUNE", "RECEIVER"), "v4l2:/dev/radio0");
    EXPECT_FALSE(stored("ZENTUNE", "RECEIVER"));

    ReceiverChoice again(card, PRIMARY_BASE_PORT, profile, sources());
    again.openFirst();
    EXPECT_EQ(again.currentChoice(), "v4l2:/dev/radio0");
    ReceiverChoice overridden(card, PRIMARY_BASE_PORT, profile, sources("virtual"));
    overridden.openFirst();
    EXPECT_EQ(overridden.currentChoice(), "virtual");
}

TEST_F(ReceiverChoiceTest, ASavedChoiceThatIsNoReceiverIsPassedOver) {
    for (std::string saved :
         {std::string("radio0"), std::string("v4l2:/etc/passwd"), std::string("hard\0ware", 9)}) {
        ProfileEntry entry{"RECEIVER", {saved.begin(), saved.end()}};
        ASSERT_EQ(profile.writeEntries("KXTUNE", {&entry, 1}), "");
        ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources());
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
    EXPECT_EQ(soundsPlaying, 0);
    EXPECT_EQ(stored("KXTUNE", "SOUND"), std::string(1, '\0'));

    ReceiverChoice later(card, PRIMARY_BASE_PORT, profile, sources("v4l2"));
    later.openFirst();
    EXPECT_FALSE(later.soundPlayed());
    EXPECT_EQ(soundsPlaying, 0);
}

}  // namespace

namespace {

TEST_F(ReceiverChoiceTest, AKindWhoseModuleCannotBeLoadedSaysSoAndTheWindowRunsOn) {
    ReceiverChoice receivers(card, PRIMARY_BASE_PORT, profile, sources("virtual-sdr"));
    EXPECT_EQ(receivers.openFirst(), "no SDR here");
    EXPECT_EQ(receivers.current().readStatus() & STATUS_NO_SIGNAL, STATUS_NO_SIGNAL);
    EXPECT_EQ(card.accesses.size(), 0u) << "the card's port is left alone";
    std::vector<ReceiverOffer> offers = receivers.offers();
    EXPECT_EQ(std::count_if(
                  offers.begin(), offers.end(),
                  [](const ReceiverOffer& offer) { return offer.choice.rfind("sdr:", 0) == 0; }),
              0);
}

}  // namespace
