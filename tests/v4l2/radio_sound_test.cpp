#include "sound/radio_sound.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "card/radio_card.h"
#include "emulated_radio.h"
#include "sound/usb_sound_card.h"
#include "support/pulse_server.h"
#include "support/recording_port.h"
#include "support/tone_analysis.h"
#include "v4l2/v4l2_radio.h"

namespace {

// Waits at most five seconds for the condition.
template <typename Condition>
bool eventually(Condition condition) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

constexpr int RADIO_SOUND_CARD = 3;
constexpr double TONE_HZ = 1000;

// A sound server whose only capture device is a 1 kHz tone that says it is ALSA card 3, as
// PulseAudio and PipeWire mark a USB radio's capture, and a null sink as the default output.
struct RadioSoundTest : testing::Test {
    PulseServer server;
    RadioTestbed testbed;

    void SetUp() override {
        ASSERT_TRUE(server.ready());
        addCaptureDevice("radio", TONE_HZ, RADIO_SOUND_CARD);
        server.pactl("set-default-sink kxtune_test");
    }

    // A tone played into a null sink of its own; its monitor, renamed `name`_capture (as ALSA
    // card `card` where there is one), delivers it in real time as a capture device does.
    // Returns the module that makes the capture device, to unload.
    std::string addCaptureDevice(const std::string& name, double hz,
                                 std::optional<int> card = std::nullopt) {
        server.pactl("load-module module-null-sink sink_name=" + name + "_tone rate=48000");
        server.pactl("load-module module-sine sink=" + name +
                     "_tone frequency=" + std::to_string(static_cast<int>(hz)));
        std::string module = server.pactl(
            "load-module module-remap-source master=" + name + "_tone.monitor source_name=" + name +
            "_capture" +
            (card ? " source_properties=alsa.card=" + std::to_string(*card) : std::string()));
        EXPECT_NE(server.pactl("list short sources").find(name + "_capture"), std::string::npos);
        return module.substr(0, module.find('\n'));
    }

    EmulatedRadio& usbRadio(std::optional<int> card = RADIO_SOUND_CARD) {
        EmulatedRadioSetup setup;
        setup.usbSoundCard = card;
        return testbed.add(setup);
    }
};

TEST_F(RadioSoundTest, TheSoundCardOfTheSameUsbDeviceIsFound) {
    EmulatedRadioSetup onPci;
    onPci.node = "radio1";
    testbed.add(onPci);
    EXPECT_EQ(usbSoundCardOf(usbRadio().devicePath()), RADIO_SOUND_CARD);
    EXPECT_EQ(usbSoundCardOf("/dev/radio1"), std::nullopt);
    EXPECT_EQ(usbSoundCardOf("/dev/radio9"), std::nullopt);
}

TEST_F(RadioSoundTest, TheRadiosToneArrivesAtTheDefaultOutputSteadily) {
    V4l2Radio radio(usbRadio().devicePath());
    ASSERT_EQ(radio.open(), "");
    std::string problem;
    SinkRecording recording(server);
    std::unique_ptr<ReceiverSound> sound = playRadioSound(radio, problem);
    ASSERT_NE(sound, nullptr) << problem;
    EXPECT_EQ(problem, "");

    std::vector<float> left = channelOf(recording.samples(2.0), 0);
    std::size_t start = soundStart(left) + PulseServer::RATE / 5;
    ASSERT_LT(start + PulseServer::RATE, left.size()) << "too little sound arrived";
    std::span<const float> steady = std::span(left).subspan(start, PulseServer::RATE);

    // The tone at its own pitch, block after block: a wrong rate or channel, noise or silence
    // spoils every block. A machine too busy to keep up may spoil a few (the benchmark counts
    // the underruns); the test asks for nine blocks in ten.
    constexpr std::size_t BLOCK = PulseServer::RATE / 100;
    double loudest = 0;
    for (std::size_t at = 0; at + BLOCK <= steady.size(); at += BLOCK) {
        loudest = std::max(
            loudest, fitTone(steady.subspan(at, BLOCK), TONE_HZ, PulseServer::RATE).amplitude);
    }
    EXPECT_GT(loudest, 0.01);
    std::size_t blocks = steady.size() / BLOCK;
    std::size_t damaged = damagedBlocks(steady, TONE_HZ, PulseServer::RATE, loudest, BLOCK);
    EXPECT_LE(damaged * 10, blocks) << damaged << " of " << blocks << " blocks without the tone";

    // Beside the tone's own player, only kxtune's stream plays and records; then neither does.
    auto streams = [&] {
        return server.pactl("list short sink-inputs") + server.pactl("list short source-outputs");
    };
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    int withSound = static_cast<int>(lines(streams()));
    sound.reset();
    EXPECT_TRUE(eventually([&] { return lines(streams()) == withSound - 2; }))
        << "the sound stops with its object:\n"
        << streams();
}

TEST_F(RadioSoundTest, OnlyARadioWithItsOwnSoundCardIsPlayed) {
    std::string problem;
    RecordingPort port;
    RadioCard card(port);
    EXPECT_EQ(playRadioSound(card, problem), nullptr);

    V4l2Radio withoutSound(usbRadio(std::nullopt).devicePath());
    withoutSound.open();
    EXPECT_EQ(playRadioSound(withoutSound, problem), nullptr);
    EXPECT_EQ(problem, "");
}

TEST_F(RadioSoundTest, ASoundCardThatAppearsLaterIsPlayedThen) {
    V4l2Radio radio(usbRadio(7).devicePath());
    radio.open();
    std::string problem;
    std::unique_ptr<ReceiverSound> sound = playRadioSound(radio, problem);
    ASSERT_NE(sound, nullptr);
    EXPECT_NE(problem.find("ALSA card 7"), std::string::npos) << problem;
    EXPECT_LT(toneHeard(server, 440), 0.01) << "nothing else is played meanwhile";

    addCaptureDevice("late", 440, 7);
    EXPECT_TRUE(eventually([&] { return static_cast<RadioLoopback&>(*sound).playing(); }));
    EXPECT_GT(toneHeard(server, 440), 0.01);
}

// The server would move a stream whose device went to its fallback: here a microphone with a
// tone of its own, made the default input.
TEST_F(RadioSoundTest, ACardThatGoesIsNotRecordedFromAnythingElse) {
    addCaptureDevice("microphone", 440);
    server.pactl("set-default-source microphone_capture");
    server.pactl("load-module module-rescue-streams");
    std::string cardModule = addCaptureDevice("pulled", 700, 5);
    V4l2Radio radio(usbRadio(5).devicePath());
    radio.open();
    std::string problem;
    std::unique_ptr<ReceiverSound> sound = playRadioSound(radio, problem);
    ASSERT_NE(sound, nullptr) << problem;
    auto& loopback = static_cast<RadioLoopback&>(*sound);
    ASSERT_TRUE(eventually([&] { return loopback.playing(); }));
    ASSERT_GT(toneHeard(server, 700), 0.01);

    server.pactl("unload-module " + cardModule);
    EXPECT_TRUE(eventually([&] { return !loopback.capture().recording(); }));
    std::uint64_t captured = loopback.capture().framesCaptured();
    EXPECT_LT(toneHeard(server, 440), 0.01) << "the microphone is played";
    EXPECT_LT(toneHeard(server, TONE_HZ), 0.01) << "another card is played";
    EXPECT_EQ(loopback.capture().framesCaptured(), captured);
    // A client's recording, not one of the server's own remapped devices.
    EXPECT_EQ(server.pactl("list short source-outputs").find("protocol-native"), std::string::npos)
        << "a recording remains:\n"
        << server.pactl("list short source-outputs");
}

TEST_F(RadioSoundTest, TheRadioIsHeardAgainAfterTheServerRestarts) {
    V4l2Radio radio(usbRadio().devicePath());
    radio.open();
    std::string problem;
    std::unique_ptr<ReceiverSound> sound = playRadioSound(radio, problem);
    ASSERT_NE(sound, nullptr) << problem;
    ASSERT_GT(toneHeard(server, TONE_HZ), 0.01);

    server.kill();
    EXPECT_TRUE(eventually([&] { return !static_cast<RadioLoopback&>(*sound).playing(); }));
    server.start();
    ASSERT_TRUE(server.ready());
    addCaptureDevice("radio", TONE_HZ, RADIO_SOUND_CARD);
    server.pactl("set-default-sink kxtune_test");
    EXPECT_TRUE(eventually([&] { return static_cast<RadioLoopback&>(*sound).playing(); }));
    EXPECT_GT(toneHeard(server, TONE_HZ), 0.01);
}

}  // namespace
