#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sound/audio_output.h"
#include "support/pulse_server.h"
#include "support/temporary_directory.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned RATE = PulseServer::RATE;
constexpr int BLOCK = RATE / 100;
// Frame n of the programme says which it is: its 10 ms block on the right, its place in the block
// on the left, each as a multiple of a step that survives the sink's 16 bits, above a floor that
// tells it from silence.
constexpr double FLOOR = 0.1;
constexpr double CODE_STEP = 8.0 / 32768;
constexpr int BLOCKS_TOLD_APART = 2000;

float encoded(int code) {
    return static_cast<float>(FLOOR + code * CODE_STEP);
}

// The frame number a recorded frame holds; -1 for silence.
long decoded(float left, float right) {
    if (left == 0.0f && right == 0.0f) {
        return -1;
    }
    long place = std::lround((left - FLOOR) / CODE_STEP);
    long block = std::lround((right - FLOOR) / CODE_STEP);
    return block * BLOCK + place;
}

// Writes the numbered programme from a thread of its own, 10 ms at a time, at the output's pace.
class NumberedProgramme {
public:
    explicit NumberedProgramme(AudioOutput& output)
        : thread_([this, &output] {
              std::vector<float> piece(BLOCK * 2);
              auto due = std::chrono::steady_clock::now();
              for (int block = 0; !stop_; ++block) {
                  for (int i = 0; i < BLOCK; ++i) {
                      piece[2 * i] = encoded(i);
                      piece[2 * i + 1] = encoded(block % BLOCKS_TOLD_APART);
                  }
                  output.write(piece);
                  written_.store(block + 1);
                  due += 10ms;
                  std::this_thread::sleep_until(due);
              }
          }) {}
    ~NumberedProgramme() {
        stop_ = true;
        thread_.join();
    }
    // Waits until `blocks` more blocks have been written.
    void await(int blocks) {
        int until = written_.load() + blocks;
        while (written_.load() < until) {
            std::this_thread::sleep_for(5ms);
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> written_{0};
    std::thread thread_;
};

// A stretch of what was heard: frames that follow one another, or silence (first -1).
struct Stretch {
    long first;
    long last;
    long frames;
};

std::vector<Stretch> runsOf(const std::vector<float>& sound) {
    std::vector<Stretch> runs;
    for (std::size_t i = 0; i + 1 < sound.size(); i += 2) {
        long n = decoded(sound[i], sound[i + 1]);
        if (!runs.empty() && (n == -1 ? runs.back().first == -1 : runs.back().last + 1 == n)) {
            runs.back().last = n;
            ++runs.back().frames;
        } else {
            runs.push_back({n, n, 1});
        }
    }
    return runs;
}

TEST(AudioOutputPause, IsSilentWhilePausedThenPlaysOnFromTheFrameWhereItPausedUntilLive) {
    TemporaryDirectory temporary;
    setenv("TMPDIR", temporary.path().c_str(), 1);
    PulseServer server;
    ASSERT_TRUE(server.ready());
    AudioOutput output;
    ASSERT_EQ(output.start("pause"), "");
    ASSERT_EQ(output.sampleRate(), RATE);
    SinkRecording recording(server);
    NumberedProgramme programme(output);
    // The monitor's recording may begin a while after the sink plays.
    auto programmeHeard = [&recording] {
        std::vector<Stretch> runs = runsOf(recording.soFar());
        return std::any_of(runs.begin(), runs.end(), [](Stretch run) { return run.first != -1; });
    };
    while (!programmeHeard()) {
        programme.await(10);
    }
    programme.await(20);
    ASSERT_EQ(output.pause(), "");
    programme.await(100);
    EXPECT_TRUE(output.paused());
    output.resume();
    programme.await(80);
    std::uint64_t behind = output.framesBehindLive();
    EXPECT_GE(behind, 100u * BLOCK) << "the delay is the pause's length";
    output.goLive();
    programme.await(50);
    // Half a second more than is recorded now, which has what was played so far.
    std::vector<float> sound = recording.samples(recording.soFar().size() / 2.0 / RATE + 0.5);
    unsetenv("TMPDIR");

    // Sound, silence while paused, sound again on from the frame after the last heard, and at
    // last a jump forward by the delay to live. A busy machine may add short gaps of its own,
    // and the frames dropped after them, anywhere.
    std::vector<Stretch> runs = runsOf(sound);
    std::string told;
    for (Stretch run : runs) {
        told += " " + std::to_string(run.first) + ".." + std::to_string(run.last);
    }
    auto pause = std::max_element(runs.begin() + 1, runs.end() - 1, [](Stretch a, Stretch b) {
        return (a.first == -1 ? a.frames : 0) < (b.first == -1 ? b.frames : 0);
    });
    ASSERT_GE(runs.size(), 4u) << told;
    ASSERT_EQ(pause->first, -1) << told;
    EXPECT_GE(pause->frames, 50 * BLOCK) << "silent while paused:" << told;
    EXPECT_EQ((pause + 1)->first, (pause - 1)->last + 1) << "resumed where it paused:" << told;
    long jump = 0;
    for (auto run = pause + 2; run != runs.end(); ++run) {
        if (run->first != -1 && (run - 1)->first != -1) {
            jump = std::max(jump, run->first - (run - 1)->last - 1);
        }
    }
    EXPECT_NEAR(static_cast<double>(jump), static_cast<double>(behind), RATE / 5.0)
        << "live again, as far ahead as play was behind:" << told;
    EXPECT_EQ(output.framesBehindLive(), 0u);
}

}  // namespace
