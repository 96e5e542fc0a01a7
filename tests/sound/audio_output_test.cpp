/*
 * Runs an AudioOutput against a sound server of each test's own and judges it by what can be heard
 * and listed there. A producer thread writes tones at the output's sample rate while the test
 * thread records from the server, fits the tones and asks pactl about sinks and streams.
 * Declaration order matters: server, then output, then producer, so that destruction stops the
 * writing before the output goes, and the output goes before its server. What comes true only some
 * time after a call is polled with a limit.
 */
#include "sound/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <sstream>
#include <thread>
#include <vector>

#include "support/pulse_server.h"
#include "support/tone_analysis.h"

namespace {

using namespace std::chrono_literals;

// Feeds an output from a thread of its own at the output's pace, in 10 ms pieces, as a receiver
// does: a tone of its own frequency on each channel. On a busy machine (`lateEvery` pieces) it
// comes `late` and then catches up at once, as a thread that was not scheduled does.
class ToneProducer {
public:
    // The thread keeps a reference to `output`, so the output must outlive the producer.
    ToneProducer(AudioOutput& output, double leftHz, double rightHz, float amplitude,
                 int lateEvery = 0, std::chrono::milliseconds late = 0ms)
        : thread_([this, &output, leftHz, rightHz, amplitude, lateEvery, late] {
              double rate = output.sampleRate();
              std::size_t frames = output.sampleRate() / 100;
              std::vector<float> piece(frames * 2);
              // Counts on from piece to piece, so the sines join without a jump that an analysis
              // would take for damage.
              std::uint64_t frame = 0;
              auto due = std::chrono::steady_clock::now();
              for (int count = 1; !stop_; ++count) {
                  // `count` starts at 1, so the first piece is never held back. With 50 and 40 ms,
                  // pieces 50, 100, 150 and so on come 40 ms late, one every half second.
                  if (lateEvery > 0 && count % lateEvery == 0) {
                      std::this_thread::sleep_for(late);
                  }
                  for (std::size_t i = 0; i < frames; ++i, ++frame) {
                      double t = static_cast<double>(frame) / rate;
                      piece[2 * i] = amplitude * std::sin(2 * std::numbers::pi * leftHz * t);
                      piece[2 * i + 1] = amplitude * std::sin(2 * std::numbers::pi * rightHz * t);
                  }
                  output.write(piece);
                  // Moves on by a fixed step and not from the present time, so lateness is made
                  // up: after 40 ms late the next few due times have passed already, sleep_until
                  // returns at once and the pieces follow back to back until the schedule is met.
                  due += 10ms;
                  std::this_thread::sleep_until(due);
              }
          }) {}
    ~ToneProducer() {
        // The loop looks at the flag once for each piece, so the join waits only for the piece in
        // hand.
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ because members are set up in this order and the thread reads the
    // flag as soon as it runs.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The first column of the line of pactl's short listing whose column `column` is `value`.
std::string firstColumnWhere(const std::string& listing, int column, const std::string& value) {
    // Columns count from 0 and are split at white space, so a value holding a space is never
    // found. Lines too short for the column are passed over, and no match gives an empty string.
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string f; fields >> f;) {
            field.push_back(f);
        }
        if (static_cast<int>(field.size()) > column && field[column] == value) {
            return field[0];
        }
    }
    return "";
}

// Waits until `condition` holds, for at most five seconds.
template <typename Condition>
bool eventually(Condition condition) {
    // A hundred tries 50 ms apart, and a last one after the final sleep. It returns at the first
    // success without asking again, which matters for conditions that use something up, as
    // takeProblem() does.
    for (int i = 0; i < 100; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

TEST(AudioOutput, PlaysEachChannelsToneOnItsOwnSideAtTheGainSet) {
    PulseServer server;
    ASSERT_TRUE(server.ready());
    AudioOutput output;
    ASSERT_EQ(output.start("test tones"), "");
    ASSERT_EQ(output.sampleRate(), PulseServer::RATE);
    output.setGain(0.5f);
    // Recording starts before the producer, so the tone's beginning lies inside it and
    // soundStart() can find it.
    SinkRecording recording(server);
    ToneProducer producer(output, 1000, 1500, 0.8f);
    std::vector<float> sound = recording.samples(1.5);
    std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
    std::size_t start = soundStart(left) + PulseServer::RATE / 10;  // past the gain's glide
    ASSERT_LT(start + PulseServer::RATE / 2, left.size()) << "too little sound recorded";
    std::span<const float> l = std::span(left).subspan(start, PulseServer::RATE / 2);
    std::span<const float> r = std::span(right).subspan(start, PulseServer::RATE / 2);
    // 0.8 written times the gain of 0.5 gives 0.4. Each side must hold less than 0.001 of the
    // other's frequency, a 400th of its own tone.
    EXPECT_NEAR(fitTone(l, 1000, PulseServer::RATE).amplitude, 0.4, 0.01);
    EXPECT_NEAR(fitTone(r, 1500, PulseServer::RATE).amplitude, 0.4, 0.01);
    EXPECT_LT(fitTone(l, 1500, PulseServer::RATE).amplitude, 1e-3);
    EXPECT_LT(fitTone(r, 1000, PulseServer::RATE).amplitude, 1e-3);
    EXPECT_GT(fitTone(l, 1000, PulseServer::RATE).snrDb(), 60);
    EXPECT_EQ(damagedBlocks(l, 1000, PulseServer::RATE, 0.4, PulseServer::RATE / 100), 0u);
    EXPECT_EQ(output.underruns(), 0u);
}

// Only gaps are counted here: how the sound holds up, never how long anything takes.
TEST(AudioOutput, AProducerThatComesLateNowAndThenLeavesNoGapAndThePitchAlone) {
    PulseServer server;
    ASSERT_TRUE(server.ready());
    AudioOutput output;
    ASSERT_EQ(output.start("late producer"), "");
    // 40 ms late twice a second: as long as the cushion, and most of what the server holds.
    ToneProducer producer(output, 1000, 1000, 0.5f, 50, 40ms);
    ASSERT_TRUE(eventually([&] { return output.playing(); }));
    std::this_thread::sleep_for(1s);
    SinkRecording recording(server);
    std::vector<float> left = channelOf(recording.samples(6.0), 0);
    // Leaves out another second, then needs four more, in which the producer is late about eight
    // times.
    std::size_t start = soundStart(left) + PulseServer::RATE;
    ASSERT_LT(start + 4 * PulseServer::RATE, left.size()) << "too little sound recorded";
    EXPECT_EQ(gapBlocks(std::span(left).subspan(start, 4 * PulseServer::RATE), 1000,
                        PulseServer::RATE, 0.5, PulseServer::RATE / 50),
              0u);
    // Compared exactly: lateness must not pass for a difference between clocks.
    EXPECT_EQ(output.producerRateFactor(), 1.0);
}

TEST(AudioOutput, MovesToTheNewDefaultOutputWhenTheUserPicksOne) {
    PulseServer server({"first", "second"});
    ASSERT_TRUE(server.ready());
    server.pactl("set-default-sink first");
    AudioOutput output;
    ASSERT_EQ(output.start("follow"), "");
    std::string secondIndex = firstColumnWhere(server.pactl("list short sinks"), 1, "second");
    // The one stream's sink, from the sink-input line "index, sink, client, ...".
    auto sinkOfStream = [&] {
        std::istringstream line(server.pactl("list short sink-inputs"));
        std::string index, sink;
        line >> index >> sink;
        return sink;
    };
    // An empty index would equal what sinkOfStream() gives when there is no stream, and the check
    // for the move could then pass without one.
    ASSERT_NE(secondIndex, "");
    ASSERT_TRUE(eventually([&] { return !sinkOfStream().empty(); }));
    EXPECT_NE(sinkOfStream(), secondIndex);
    server.pactl("set-default-sink second");
    EXPECT_TRUE(eventually([&] { return sinkOfStream() == secondIndex; }))
        << server.pactl("list short sink-inputs");
}

TEST(AudioOutput, DestructionStopsTheSound) {
    PulseServer server;
    ASSERT_TRUE(server.ready());
    {
        AudioOutput output;
        ASSERT_EQ(output.start("short"), "");
        // Without having seen the stream first, an empty listing afterwards would prove nothing.
        ASSERT_TRUE(eventually([&] { return !server.pactl("list short sink-inputs").empty(); }));
    }
    EXPECT_TRUE(eventually([&] { return server.pactl("list short sink-inputs").empty(); }));
}

TEST(AudioOutput, WithoutASoundServerAtStartSaysSoOnceAndPlaysWhenOneStarts) {
    PulseServer server;
    server.stop();
    AudioOutput output;
    std::string problem = output.start("waiting");
    EXPECT_NE(problem.find("No sound"), std::string::npos) << problem;
    EXPECT_NE(problem.find("PipeWire"), std::string::npos) << problem;
    EXPECT_FALSE(output.playing());
    // The rate that a stream made later will take, so a producer can be set up now.
    ASSERT_EQ(output.sampleRate(), 48000u);
    ToneProducer producer(output, 1000, 1000, 0.5f);
    // Leaves time for writing while no server runs. start() has handed the problem over already,
    // so nothing may be left to take.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(output.takeProblem(), "") << "told twice";

    server.start();
    ASSERT_TRUE(server.ready());
    EXPECT_TRUE(eventually([&] { return output.playing(); }));
    EXPECT_NEAR(toneHeard(server, 1000), 0.5, 0.05);
    EXPECT_EQ(output.takeProblem(), "");
}

TEST(AudioOutput, AServerThatStaysAwayIsReportedOnceWhileWritingGoesOn) {
    PulseServer server;
    ASSERT_TRUE(server.ready());
    AudioOutput output;
    ASSERT_EQ(output.start("lost"), "");
    EXPECT_EQ(output.takeProblem(), "");
    ToneProducer producer(output, 1000, 1000, 0.5f);
    server.stop();
    std::string problem;
    // Keeps the text while testing it, since a second takeProblem() would come back empty.
    EXPECT_TRUE(eventually([&] { return !(problem = output.takeProblem()).empty(); }));
    EXPECT_NE(problem.find("No sound"), std::string::npos) << problem;
    EXPECT_FALSE(output.playing());
    std::this_thread::sleep_for(2s);  // several attempts to connect again
    EXPECT_EQ(output.takeProblem(), "");
}

TEST(AudioOutput, TheSoundComesBackByItselfWhereverItWent) {
    const struct {
        const char* how;
        void (*away)(PulseServer&);
        const char* told;  // while away; a stream that is back at once may go untold
    } cases[] = {
        {"the server stops and starts again",
         [](PulseServer& server) {
             server.stop();
             server.start();
         },
         "lost"},
        {"the server is killed and started again",
         [](PulseServer& server) {
             server.kill();
             server.start();
         },
         "lost"},
        {"the server ends the stream",
         [](PulseServer& server) {
             std::istringstream line(server.pactl("list short sink-inputs"));
             std::string index;
             line >> index;
             server.pactl("kill-sink-input " + index);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        PulseServer server;
        ASSERT_TRUE(server.ready());
        AudioOutput output;
        ASSERT_EQ(output.start("returning"), "");
        ToneProducer producer(output, 1000, 1000, 0.5f);
        ASSERT_NEAR(toneHeard(server, 1000), 0.5, 0.05);

        c.away(server);
        ASSERT_TRUE(server.ready());
        // Taking the problem here also empties it for the check below that nothing is told a
        // second time.
        if (c.told != nullptr) {
            std::string problem;
            EXPECT_TRUE(eventually([&] { return !(problem = output.takeProblem()).empty(); }));
            EXPECT_NE(problem.find(c.told), std::string::npos) << problem;
        }
        EXPECT_TRUE(eventually([&] { return output.playing(); }));
        EXPECT_NEAR(toneHeard(server, 1000), 0.5, 0.05);
        EXPECT_EQ(output.takeProblem(), "") << "told twice";
        std::string streams = server.pactl("list short sink-inputs");
        // pactl ends each stream's line with a newline, so counting newlines counts streams.
        EXPECT_EQ(std::count(streams.begin(), streams.end(), '\n'), 1)
            << "one stream, not one per return:\n"
            << streams;
    }
}

TEST(AudioOutput, AProducerFasterThanTheOutputNeverWaitsAndLatencyStaysBounded) {
    PulseServer server;
    ASSERT_TRUE(server.ready());
    AudioOutput output;
    ASSERT_EQ(output.start("flood"), "");
    std::vector<float> second(2 * PulseServer::RATE, 0.1f);
    // Ten seconds of sound at once: the ring takes what fits and the rest is refused at once.
    std::size_t taken = 0;
    for (int i = 0; i < 10; ++i) {
        taken += output.write(second);
    }
    EXPECT_LT(taken, 10u * PulseServer::RATE);
    // The output drops what lies beyond its cushion rather than playing it late.
    EXPECT_TRUE(eventually([&] { return output.framesQueued() < PulseServer::RATE / 5; }))
        << output.framesQueued();
}

}  // namespace
