#include "sdr/sdr_receiver.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "card/radio_card.h"
#include "card/unavailable_port.h"
#include "receiver/station_list.h"
#include "sdr/remote_stick_server.h"
#include "sdr/sdr_devices.h"
#include "sdr/sdr_module.h"
#include "sdr/soapy_source.h"
#include "sdr/soapy_sticks.h"
#include "sdr/virtual/synthetic_band.h"
#include "shell/profile_store.h"
#include "shell/receiver_choice.h"
#include "shell/saved_corrections.h"
#include "sound/real_time.h"
#include "support/pulse_server.h"
#include "support/temporary_directory.h"
#include "support/tone_analysis.h"

namespace {

using namespace std::chrono_literals;

// SoapySDR finds the test module and nothing of this machine's.
void useTestModuleOnly() {
    setenv("SOAPY_SDR_PLUGIN_PATH", KXTUNE_TEST_SOAPY_MODULE_DIR, 1);
    setenv("SOAPY_SDR_ROOT", "/nonexistent", 1);
}

// The receiver on the test device, opened, with a sound server to play to.
class SdrReception : public ::testing::Test {
protected:
    void SetUp() override { useTestModuleOnly(); }

    std::unique_ptr<SdrReceiver> openReceiver(const std::string& arguments,
                                              std::string* problem = nullptr) {
        auto receiver = std::make_unique<SdrReceiver>(
            std::make_unique<SoapySource>("driver=kxtune_test" + arguments), 50e-6);
        std::string opened = receiver->open();
        if (problem != nullptr) {
            *problem = opened;
        } else {
            EXPECT_EQ(opened, "");
        }
        receiver->setVolume(3);
        return receiver;
    }

    PulseServer server_;
};

Frequency frequencyOf(const VirtualStation& station) {
    return station.kHz / 10;
}

// Waits until `condition` holds or `limit` has passed; returns whether it held.
template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST_F(SdrReception, PlaysEachChannelsToneCleanlyAndApartInStereo) {
    auto receiver = openReceiver("");
    const std::size_t index = 3;  // 99.10 MHz, stereo
    receiver->tuneTo(frequencyOf(builtInStations()[index]));
    std::this_thread::sleep_for(300ms);
    SinkRecording recording(server_);
    std::vector<float> sound = recording.samples(2.0);
    std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
    std::size_t start = soundStart(left) + PulseServer::RATE / 5;
    ASSERT_LT(start + PulseServer::RATE, left.size());
    std::span<const float> l = std::span(left).subspan(start, PulseServer::RATE);
    std::span<const float> r = std::span(right).subspan(start, PulseServer::RATE);
    double leftHz = SyntheticBand::leftHzOf(index), rightHz = SyntheticBand::rightHzOf(index);
    ToneFit leftTone = fitTone(l, leftHz, PulseServer::RATE);
    ToneFit rightTone = fitTone(r, rightHz, PulseServer::RATE);
    EXPECT_NEAR(leftTone.amplitude, 0.5, 0.02);
    EXPECT_NEAR(rightTone.amplitude, 0.5, 0.02);
    EXPECT_GE(leftTone.snrDb(), 50);
    EXPECT_GE(rightTone.snrDb(), 50);
    double leftSeparation =
        20 * std::log10(leftTone.amplitude / fitTone(r, leftHz, PulseServer::RATE).amplitude);
    double rightSeparation =
        20 * std::log10(rightTone.amplitude / fitTone(l, rightHz, PulseServer::RATE).amplitude);
    EXPECT_GE(leftSeparation, 40);
    EXPECT_GE(rightSeparation, 40);
    RecordProperty("snr_db", static_cast<int>(std::min(leftTone.snrDb(), rightTone.snrDb())));
    RecordProperty("separation_db", static_cast<int>(std::min(leftSeparation, rightSeparation)));
}

// Watches, from a thread of the sound threads' priority, how late the machine lets it run: a
// machine that stalls every thread (a shared host taking the CPU away) breaks any sound, and
// then the sound's dropouts say nothing of kxtune.
class StallWatch {
public:
    StallWatch()
        : thread_([this] {
              preferRealTime();
              auto next = std::chrono::steady_clock::now();
              while (!stop_) {
                  next += 2ms;
                  std::this_thread::sleep_until(next);
                  auto late = std::chrono::steady_clock::now() - next;
                  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(late).count();
                  worstMs_ = std::max<long>(worstMs_, ms);
                  if (late > 2ms) {
                      next = std::chrono::steady_clock::now();
                  }
              }
          }) {}
    ~StallWatch() { stop(); }
    // The longest the watching thread waited beyond its time, in milliseconds.
    long stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return worstMs_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> worstMs_{0};
    std::thread thread_;
};

// A minute of one station from a stick whose clock runs fast or slow against the sound card's,
// far more than a real crystal's error, so that a minute shows what an evening would: the sound
// must neither break nor skip.
class SdrMinute : public SdrReception, public ::testing::WithParamInterface<int> {};

TEST_P(SdrMinute, PlaysWithoutADropoutWhateverTheSticksClock) {
    auto receiver = openReceiver(",clock_ppm=" + std::to_string(GetParam()));
    const std::size_t index = 0;  // 88.10 MHz
    receiver->tuneTo(frequencyOf(builtInStations()[index]));
    // A null sink renders its first two seconds in one block; from then on it runs as a card.
    std::this_thread::sleep_for(3s);
    std::uint64_t underrunsBefore = receiver->audio()->underruns();
    std::uint64_t droppedBefore = receiver->audio()->framesDropped();
    StallWatch machine;
    SinkRecording recording(server_);
    std::vector<float> sound = recording.samples(62.0);
    long stallMs = machine.stop();
    RecordProperty("longest_stall_ms", static_cast<int>(stallMs));
    // Less than the sound output's smallest buffers (a 50 ms cushion in the ring, 100 ms in the server).
    if (stallMs >= 25) {
        GTEST_SKIP() << "the machine stalled a real-time thread for " << stallMs
                     << " ms during the minute, so dropouts cannot be judged";
    }
    std::vector<float> left = channelOf(sound, 0);
    // The recorder joining the sink makes the server rewind and re-render its buffer once; the
    // minute is measured from a second after that.
    std::size_t start = soundStart(left) + PulseServer::RATE;
    ASSERT_LT(start + 60 * PulseServer::RATE, left.size());
    std::span<const float> l = std::span(left).subspan(start, 60 * PulseServer::RATE);
    EXPECT_EQ(gapBlocks(l, SyntheticBand::leftHzOf(index), PulseServer::RATE, 0.5,
                        PulseServer::RATE / 50),
              0u);
    EXPECT_EQ(receiver->audio()->underruns(), underrunsBefore);
    EXPECT_EQ(receiver->audio()->framesDropped(), droppedBefore);
}

INSTANTIATE_TEST_SUITE_P(ClockErrorsInPartsPerMillion, SdrMinute, ::testing::Values(1000, -1000));

TEST_F(SdrReception, AScanOfTheBandFindsExactlyTheStationsAndTheirStereo) {
    auto receiver = openReceiver("");
    std::vector<Frequency> found, stereo;
    for (Frequency f = 8750; f <= 10790; f += 20) {
        receiver->tuneTo(f);
        std::this_thread::sleep_for(50ms);  // what a scan step waits
        std::uint8_t status = receiver->readStatus();
        if (!(status & STATUS_NO_SIGNAL)) {
            found.push_back(f);
        }
        if (!(status & STATUS_MONO)) {
            stereo.push_back(f);
        }
    }
    std::vector<Frequency> expected, expectedStereo;
    for (const VirtualStation& station : builtInStations()) {
        expected.push_back(frequencyOf(station));
        if (!station.mono) {
            expectedStereo.push_back(frequencyOf(station));
        }
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(stereo, expectedStereo);
}

TEST_F(SdrReception, EachStationsNameShowsWithinTwoSecondsAndGoesWithARetune) {
    auto receiver = openReceiver("");
    std::vector<VirtualStation> stations = builtInStations();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        std::string expected = SyntheticBand::stationsFor(stations)[i].name;
        receiver->tuneTo(frequencyOf(stations[i]));
        EXPECT_EQ(receiver->stationName(), "") << "kept from the station before";
        EXPECT_TRUE(within(2000ms,
                           [&] {
                               receiver->readStatus();
                               return receiver->stationName() == expected;
                           }))
            << expected << " got '" << receiver->stationName() << "'";
    }
    EXPECT_TRUE(within(3000ms, [&] {
        receiver->readStatus();
        return receiver->radioText() == SyntheticBand::stationsFor(stations).back().text;
    })) << receiver->radioText();
    receiver->tuneTo(9000);
    receiver->readStatus();
    EXPECT_EQ(receiver->stationName(), "");
    EXPECT_EQ(receiver->radioText(), "");
}

// Muting silences the station and keeps it tuned; the sound comes back at its volume.
TEST_F(SdrReception, MutingSilencesTheStationUntilItIsUnmuted) {
    auto receiver = openReceiver("");
    const std::size_t index = 0;
    receiver->tuneTo(frequencyOf(builtInStations()[index]));
    std::this_thread::sleep_for(300ms);
    auto toneLevel = [&] {
        SinkRecording recording(server_);
        std::vector<float> left = channelOf(recording.samples(1.0), 0);
        // The last half second: past the gain's glide and the server's own buffer.
        std::span<const float> end = std::span(left).last(PulseServer::RATE / 2);
        return fitTone(end, SyntheticBand::leftHzOf(index), PulseServer::RATE).amplitude;
    };
    receiver->setMuted(true);
    EXPECT_LT(toneLevel(), 1e-4);
    EXPECT_EQ(receiver->readStatus() & STATUS_NO_SIGNAL, 0) << "muted, still on the station";
    receiver->setMuted(false);
    // A busy machine may still be gliding the gain back up in the first second heard.
    EXPECT_TRUE(within(4000ms, [&] { return std::abs(toneLevel() - 0.5) < 0.02; }));
}

TEST_F(SdrReception, ClosingStopsTheSound) {
    auto receiver = openReceiver("");
    receiver->tuneTo(8810);
    ASSERT_TRUE(within(3000ms, [&] { return !server_.pactl("list short sink-inputs").empty(); }));
    receiver->close();
    EXPECT_TRUE(within(3000ms, [&] { return server_.pactl("list short sink-inputs").empty(); }));
    EXPECT_EQ(receiver->readStatus(), STATUS_MONO | STATUS_NO_SIGNAL);
}

TEST_F(SdrReception, BadInputIsToldOnceAndShowsNoSignal) {
    const struct {
        const char* arguments;
        const char* atOpen;      // in open()'s answer, or empty
        const char* afterwards;  // in takeProblem(), or empty
    } cases[] = {
        {",absent=1", "No SDR found", ""},
        {",rates=250000", "refused every sample rate", ""},
        {",refuse_rates=1", "refused every sample rate", ""},
        {",stop_after_ms=300", "", "stopped sending samples"},
        {",overload=1", "", "overloaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string problem;
        auto receiver = openReceiver(c.arguments, &problem);
        EXPECT_NE(problem.find(c.atOpen), std::string::npos) << problem;
        receiver->tuneTo(8810);
        std::string later;
        if (*c.afterwards != '\0') {
            EXPECT_TRUE(within(3000ms, [&] { return !(later = receiver->takeProblem()).empty(); }));
            EXPECT_NE(later.find(c.afterwards), std::string::npos) << later;
            std::this_thread::sleep_for(500ms);
        }
        EXPECT_EQ(receiver->takeProblem(), "") << "told twice";
        if (std::string(c.afterwards) != "overloaded") {
            EXPECT_EQ(receiver->readStatus(), STATUS_MONO | STATUS_NO_SIGNAL);
        }
        receiver->close();
    }
}

TEST_F(SdrReception, AStreamErrorIsAHiccupAndReceptionGoesOn) {
    auto receiver = openReceiver(",hiccup_after_ms=300");
    const VirtualStation& station = builtInStations()[3];
    receiver->tuneTo(frequencyOf(station));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(receiver->takeProblem(), "") << "a hiccup taken for a lost device";
    EXPECT_TRUE(within(1000ms, [&] { return !(receiver->readStatus() & STATUS_NO_SIGNAL); }));
    SinkRecording recording(server_);
    std::vector<float> left = channelOf(recording.samples(0.5), 0);
    EXPECT_GT(fitTone(left, SyntheticBand::leftHzOf(3), PulseServer::RATE).amplitude, 0.1);
}

TEST_F(SdrReception, ClosingDoesNotWaitOnADeviceThatHangs) {
    TemporaryDirectory folder;
    std::filesystem::path hang = folder.path() / "hang";
    std::ofstream(hang).put('1');
    auto receiver = openReceiver(",hang_while=" + hang.string());
    receiver->tuneTo(8810);
    std::this_thread::sleep_for(200ms);
    receiver->close();  // waiting for the read would never end
    receiver.reset();
    std::filesystem::remove(hang);
    std::this_thread::sleep_for(100ms);  // the read returns to a receiver that has gone
}

TEST_F(SdrReception, OnlySticksAreTakenAndSoapySdrTalksOnlyToDiagnostics) {
    for (bool diagnostics : {false, true}) {
        SCOPED_TRACE(diagnostics);
        if (diagnostics) {
            setenv("KXTUNE_DIAGNOSTICS", "1", 1);
        } else {
            unsetenv("KXTUNE_DIAGNOSTICS");
        }
        testing::internal::CaptureStderr();
        std::vector<SdrDevice> found = findSdrDevices();
        SdrReceiver receiver(std::make_unique<SoapySource>(""), 50e-6);
        std::string problem = receiver.open();
        std::string displayName = receiver.displayName();
        receiver.close();
        std::string quiet = testing::internal::GetCapturedStderr();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].arguments, "driver=kxtune_test");
        EXPECT_EQ(problem, "");
        EXPECT_EQ(displayName, "kxtune test SDR");
        EXPECT_EQ(quiet, "") << "a module that is no stick was asked";

        // Named, a module is asked, and what it says goes to diagnostics only.
        testing::internal::CaptureStderr();
        SdrReceiver named(std::make_unique<SoapySource>("driver=uhd"), 50e-6);
        named.open();
        named.close();
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(told.find("searching the network") != std::string::npos, diagnostics) << told;
    }
    unsetenv("KXTUNE_DIAGNOSTICS");
}

TEST_F(SdrReception, TheAutomaticChoiceTakesTheFirstSdrAfterTheRadiosAndNamesTheVirtualOne) {
    TemporaryDirectory home;
    ProfileStore profile(home.path() / "profile.sqlite");
    UnavailablePort noCard("no access to the port");
    // The SDR module as start-up loads it, finding the test stick; no radios.
    ReceiverModule sticks = sdrModule();
    sticks.find = [] { return std::vector<FoundReceiver>{{"driver=kxtune_test", "Test SDR"}}; };
    ReceiverSources sources;
    sources.module = [&sticks](const char* kind, std::string&) -> const ReceiverModule* {
        return std::string(kind) == "sdr" ? &sticks : nullptr;
    };
    {
        ReceiverChoice receivers(noCard, PRIMARY_BASE_PORT, profile, sources);
        EXPECT_EQ(receivers.openFirst(), "");
        EXPECT_EQ(receivers.currentChoice(), "sdr:driver=kxtune_test");
        EXPECT_EQ(receivers.current().displayName(), "kxtune test SDR");
        std::vector<ReceiverOffer> offers = receivers.offers();
        ASSERT_GE(offers.size(), 2u);
        EXPECT_EQ(offers[offers.size() - 3].choice, "sdr:driver=kxtune_test");
        EXPECT_EQ(offers.back().choice, "virtual-sdr");
    }
    sources.environment.card = "virtual-sdr";
    sources.environment.stations = "88.10 91.5/mono";
    ReceiverChoice receivers(noCard, PRIMARY_BASE_PORT, profile, sources);
    EXPECT_EQ(receivers.openFirst(), "");
    EXPECT_EQ(receivers.current().displayName(), "Virtual SDR");
    receivers.current().tuneTo(9150);
    EXPECT_TRUE(within(2000ms, [&] {
        return receivers.current().readStatus() == STATUS_MONO;  // a station, in mono
    }));
}

// A stick 150 ppm fast shows 99.10 MHz about 15 kHz low: the AFC finds it there, and what it
// found is kept for the stick, so the next start tunes it dead on, with the driver's own
// correction or without one.
TEST_F(SdrReception, AStickOffFrequencyIsLearntKeptAndTunedRightAtTheNextStart) {
    for (const char* correction : {"", ",no_correction=1"}) {
        SCOPED_TRACE(*correction ? "tuned corrected" : "the driver's correction");
        TemporaryDirectory home;
        ProfileStore profile(home.path() / "profile.sqlite");
        UnavailablePort noCard("no access to the port");
        ReceiverModule sticks = sdrModule();
        ReceiverSources sources;
        sources.module = [&sticks](const char* kind, std::string&) -> const ReceiverModule* {
            return std::string(kind) == "sdr" ? &sticks : nullptr;
        };
        sources.environment.card =
            std::string("sdr:driver=kxtune_test,serial=KX150,tuning_ppm=150") + correction;
        const Frequency station = 9910;
        const double offBy = -150e-6 * 99.1e6;
        {
            ReceiverChoice receivers(noCard, PRIMARY_BASE_PORT, profile, sources);
            ASSERT_EQ(receivers.openFirst(), "");
            auto& receiver = dynamic_cast<SdrReceiver&>(receivers.current());
            receiver.tuneTo(station);
            ASSERT_TRUE(within(2000ms, [&] { return !(receiver.readStatus() & STATUS_NO_SIGNAL); }));
            EXPECT_NEAR(receiver.carrierOffsetHz(), offBy, 1500) << "the AFC did not follow";
            EXPECT_TRUE(within(3000ms, [&] {
                std::optional<StickCorrection> learnt = receiver.learntCorrection();
                return learnt && std::fabs(learnt->ppm - 150) < 3;
            }));
        }
        StickCorrections saved = savedCorrections(profile);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_NEAR(saved["serial=KX150"], 150, 3);

        ReceiverChoice receivers(noCard, PRIMARY_BASE_PORT, profile, sources);
        ASSERT_EQ(receivers.openFirst(), "");
        auto& receiver = dynamic_cast<SdrReceiver&>(receivers.current());
        receiver.tuneTo(station);
        ASSERT_TRUE(within(2000ms, [&] { return !(receiver.readStatus() & STATUS_NO_SIGNAL); }));
        EXPECT_NEAR(receiver.carrierOffsetHz(), 0, 400) << "not corrected from the start";
    }
}

// Tuned from a strong named station to an empty channel, the receiver reports nothing of the
// station before while the demodulator still holds its measure: until the new frequency is
// measured it tells of no signal, no stereo, no name and no signal measure, then the truth.
TEST_F(SdrReception, AfterATuneNothingOfTheStationBeforeIsReported) {
    std::unique_ptr<Receiver> receiver = makeVirtualSdrReceiver(std::string("99.10"), 50e-6);
    ASSERT_EQ(receiver->open(), "");
    receiver->tuneTo(9910);
    ASSERT_TRUE(within(10000ms, [&] {
        return receiver->readStatus() == 0 && receiver->stationName() == "KX 99.10";
    }));
    ASSERT_GT(receiver->signalMeasure().value_or(SignalMeasure{}).value, 30);

    receiver->tuneTo(9500);
    bool unmeasuredSeen = false;
    auto end = std::chrono::steady_clock::now() + 1000ms;
    while (std::chrono::steady_clock::now() < end) {
        std::uint8_t status = receiver->readStatus();
        std::optional<SignalMeasure> signal = receiver->signalMeasure();
        std::optional<int> strength = receiver->signalStrength();
        EXPECT_EQ(status, STATUS_MONO | STATUS_NO_SIGNAL);
        EXPECT_EQ(receiver->stationName(), "");
        EXPECT_EQ(receiver->radioText(), "");
        // Nothing at first, then only what the empty channel measures.
        if (signal) {
            EXPECT_LT(signal->value, 15) << "dB: the station before";
        } else {
            unmeasuredSeen = true;
        }
        if (strength) {
            EXPECT_LT(*strength, 25) << "%: the station before";
        }
    }
    EXPECT_TRUE(unmeasuredSeen) << "measured before it could be read: nothing was checked";
    EXPECT_TRUE(receiver->statusCurrent());
}

// As a stick pulled out behaves: its stream fails, it is no longer listed, then it is listed
// again under the next device number, and reception goes on where it was.
TEST_F(SdrReception, AStickPulledOutIsToldOnceAndTakenUpAgainWhenItIsBack) {
    TemporaryDirectory folder;
    std::filesystem::path unplugged = folder.path() / "unplugged";
    auto receiver = openReceiver(",serial=KXPLUG,unplugged_while=" + unplugged.string());
    const std::size_t index = 3;
    receiver->tuneTo(frequencyOf(builtInStations()[index]));
    ASSERT_TRUE(within(2000ms, [&] { return !(receiver->readStatus() & STATUS_NO_SIGNAL); }));

    std::ofstream(unplugged).put('1');
    std::string told;
    ASSERT_TRUE(within(3000ms, [&] { return !(told = receiver->takeProblem()).empty(); }));
    EXPECT_NE(told.find("stopped sending samples"), std::string::npos) << told;
    EXPECT_EQ(receiver->readStatus(), STATUS_MONO | STATUS_NO_SIGNAL);
    EXPECT_EQ(receiver->signalMeasure(), std::nullopt);
    std::this_thread::sleep_for(2500ms);  // looked for twice meanwhile
    EXPECT_EQ(receiver->takeProblem(), "") << "told twice";

    std::filesystem::remove(unplugged);
    EXPECT_TRUE(within(4000ms, [&] { return !(receiver->readStatus() & STATUS_NO_SIGNAL); }));
    EXPECT_EQ(receiver->displayName(), "kxtune test SDR");
    std::string name = SyntheticBand::stationsFor(builtInStations())[index].name;
    EXPECT_TRUE(within(3000ms, [&] {
        receiver->readStatus();
        return receiver->stationName() == name;
    })) << receiver->stationName();
    EXPECT_EQ(receiver->takeProblem(), "");
}

// The stick served by SoapySDRServer, as from a small computer in the loft. Opening it makes the
// window wait on nothing: open() answers before the server is even up, and the stick comes
// once it is, with its sound and name; of what the server offers, only the stick is listed.
TEST_F(SdrReception, AStickOnAnotherMachineOpensWithoutTheWindowWaitingAndPlays) {
    std::string remote = remoteModule();
    ASSERT_NE(remote, "") << "SoapyRemote's module is not installed";
    // This side has only SoapyRemote's module, the server only the test module.
    setenv("SOAPY_SDR_PLUGIN_PATH", remote.c_str(), 1);
    setenv("SOAPY_SDR_ROOT", "/nonexistent", 1);
    std::string port = std::to_string(freePort());
    std::string arguments = "driver=remote,remote=tcp://127.0.0.1:" + port + ",rates=1024000";
    SdrReceiver receiver(std::make_unique<SoapySource>(arguments), 50e-6);
    EXPECT_EQ(receiver.open(), "");
    const std::size_t index = 3;
    receiver.tuneTo(frequencyOf(builtInStations()[index]));
    std::string told;
    ASSERT_TRUE(within(5000ms, [&] { return !(told = receiver.takeProblem()).empty(); }));
    EXPECT_NE(told.find("No SDR found"), std::string::npos) << told;

    ChildProcess server({"env", "SOAPY_SDR_PLUGIN_PATH=" KXTUNE_TEST_SOAPY_MODULE_DIR,
                         KXTUNE_REMOTE_STICK_SERVER, port});
    ASSERT_TRUE(server.started());
    EXPECT_TRUE(within(10000ms, [&] { return !(receiver.readStatus() & STATUS_NO_SIGNAL); }));
    EXPECT_EQ(receiver.displayName(), "kxtune test SDR");
    std::string name = SyntheticBand::stationsFor(builtInStations())[index].name;
    EXPECT_TRUE(within(3000ms, [&] {
        receiver.readStatus();
        return receiver.stationName() == name;
    })) << receiver.stationName();
    SinkRecording recording(server_);
    std::vector<float> left = channelOf(recording.samples(0.5), 0);
    EXPECT_GT(fitTone(left, SyntheticBand::leftHzOf(index), PulseServer::RATE).amplitude, 0.1);

    SoapySDR::KwargsList served = findSticks(arguments);
    ASSERT_EQ(served.size(), 1u) << "the server's sound card or network search taken for a stick";
    EXPECT_EQ(served[0]["remote:driver"], "kxtune_test");
    receiver.close();
}

// The remote offers among those of the receiver menu.
std::vector<ReceiverOffer> remoteOffers(const ReceiverChoice& receivers) {
    std::vector<ReceiverOffer> remote;
    for (const ReceiverOffer& offer : receivers.offers()) {
        if (offer.choice.find("driver=remote") != std::string::npos) {
            remote.push_back(offer);
        }
    }
    return remote;
}

// A small computer in the loft serves its stick and says so on the network: the receiver menu
// comes to list it by name and host without waiting for the search, is told when it does,
// plays it when it is chosen, and lets it go when the server goes.
TEST_F(SdrReception, AStickServedOnTheNetworkIsOfferedPlaysAndGoesWithItsServer) {
    std::string remote = remoteModule();
    ASSERT_NE(remote, "") << "SoapyRemote's module is not installed";
    setenv("SOAPY_SDR_PLUGIN_PATH", remote.c_str(), 1);
    setenv("SOAPY_SDR_ROOT", "/nonexistent", 1);
    RemoteStickServer server(std::to_string(freePort()));
    ASSERT_TRUE(server.announcing());

    TemporaryDirectory home;
    ProfileStore profile(home.path() / "profile.sqlite");
    UnavailablePort noCard("no access to the port");
    ReceiverSources sources;
    sources.module = [](const char* kind, std::string&) -> const ReceiverModule* {
        return std::string(kind) == "sdr" ? &sdrModule() : nullptr;
    };
    sources.environment.card = "virtual-sdr";
    ReceiverChoice receivers(noCard, PRIMARY_BASE_PORT, profile, sources);
    ASSERT_EQ(receivers.openFirst(), "");
    std::atomic<int> told{0};
    receivers.watchOffers([&told] { ++told; });

    std::vector<ReceiverOffer> served;
    ASSERT_TRUE(within(15000ms, [&] { return !(served = remoteOffers(receivers)).empty(); }));
    ASSERT_EQ(served.size(), 1u) << "the server's sound card taken for a stick";
    EXPECT_EQ(served[0].label, "kxtune test SDR on 127.0.0.1");
    EXPECT_GE(told.load(), 1) << "an open menu would not show it";

    EXPECT_EQ(receivers.switchTo(served[0].choice), "");
    EXPECT_EQ(receivers.currentChoice(), served[0].choice);
    const std::size_t index = 3;
    Receiver& receiver = receivers.current();
    receiver.tuneTo(frequencyOf(builtInStations()[index]));
    std::string name = SyntheticBand::stationsFor(builtInStations())[index].name;
    auto onTheStation = [&] {
        return !(receiver.readStatus() & STATUS_NO_SIGNAL) && receiver.stationName() == name;
    };
    EXPECT_TRUE(within(15000ms, onTheStation)) << receiver.stationName() << receiver.takeProblem();
    EXPECT_EQ(receiver.displayName(), "kxtune test SDR");
    SinkRecording recording(server_);
    std::vector<float> left = channelOf(recording.samples(0.5), 0);
    EXPECT_GT(fitTone(left, SyntheticBand::leftHzOf(index), PulseServer::RATE).amplitude, 0.1);

    int toldBefore = told.load();
    server.stop();
    EXPECT_TRUE(within(15000ms, [&] { return remoteOffers(receivers).empty(); }));
    EXPECT_GT(told.load(), toldBefore);
    receivers.watchOffers({});
}

// The window's line says so while it lasts: no message box for it.
TEST(SdrWithoutSound, OpensAtOnceStillReceivesAndSaysItsSoundDoesNotPlay) {
    useTestModuleOnly();
    TemporaryDirectory nowhere;
    setenv("PULSE_SERVER", ("unix:" + (nowhere.path() / "none").string()).c_str(), 1);
    SdrReceiver receiver(std::make_unique<SoapySource>("driver=kxtune_test"), 50e-6);
    EXPECT_EQ(receiver.open(), "");
    ASSERT_NE(receiver.playedSound(), nullptr);
    EXPECT_FALSE(receiver.playedSound()->playing());
    receiver.tuneTo(8810);
    EXPECT_TRUE(within(2000ms, [&] { return !(receiver.readStatus() & STATUS_NO_SIGNAL); }));
    EXPECT_EQ(receiver.takeProblem(), "");
}

}  // namespace
