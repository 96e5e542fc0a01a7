/*
 * Records a synthetic tone through a RecordingPoint and decodes the file it leaves, to check that
 * what was fed is what was kept. A test calls start() with a request, hands interleaved stereo to
 * take(), and reads the outcome from stop(), or from progress() when the recording has ended by
 * itself. The phase that tone() moves on is shared between calls and doubles as the number of
 * frames fed, the figure the decoded length is held against. Failures are made for real: blocked
 * or deleted folders, and a full disk in a child process.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "sound/recording_decoder.h"
#include "sound/recording_name.h"
#include "sound/recording_point.h"
#include "support/forked_child.h"
#include "support/temporary_directory.h"
#include "support/tone_analysis.h"

namespace {

constexpr double TONE_HZ = 1000;
constexpr float TONE_AMPLITUDE = 0.5f;

// `phase` is the number of frames made so far, moved on here so that successive pieces form one
// unbroken sine. Each value goes in twice, as left and right: 0.1 s at 48000 gives 4800 frames and
// 9600 samples.
std::vector<float> tone(unsigned rate, double seconds, std::size_t& phase) {
    std::vector<float> samples;
    auto frames = static_cast<std::size_t>(rate * seconds);
    for (std::size_t i = 0; i < frames; ++i, ++phase) {
        auto value =
            static_cast<float>(TONE_AMPLITUDE * std::sin(2 * std::numbers::pi * TONE_HZ *
                                                         static_cast<double>(phase) / rate));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

RecordingRequest requestFor(const std::filesystem::path& folderPath,
                            RecordingFormat format = RecordingFormat::flac) {
    RecordingRequest request;
    request.folder = folderPath.string();
    request.station = "Radio Norvik";
    request.frequency = "99.10 MHz";
    request.receiver = "Virtual SDR";
    // A fixed time well inside a year, so that file names can be worked out in advance and the
    // year is the same in every time zone.
    request.start = std::chrono::system_clock::time_point(std::chrono::seconds(1714572202));
    request.format = format;
    return request;
}

// Feeds the tone as a sound thread would, a tenth of a second at a time, until `done` says so.
template <typename Done>
void feedUntil(RecordingPoint& point, unsigned rate, Done done) {
    // The sine begins anew at 0 here; it joins what the caller fed before without a jump only if
    // that was a whole number of periods.
    std::size_t phase = 0;
    // Sends 0.1 s of sound about every 20 ms, up to five times its own pace. It gives up after 600
    // pieces, a minute of sound, so a recording that never ends fails the caller's check instead
    // of hanging here.
    for (int piece = 0; piece < 600 && !done(); ++piece) {
        std::vector<float> samples = tone(rate, 0.1, phase);
        point.take(samples, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void expectTone(const DecodedRecording& decoded, double minimumSnrDb) {
    std::vector<float> left = channelOf(decoded.samples, 0);
    // The start of a lossy stream settles first.
    std::span<const float> steady = std::span<const float>(left).subspan(left.size() / 4);
    // Fitted at the file's own rate: were sound fed at 44.1 kHz stored as 48 kHz without
    // conversion, the tone would lie at about 1088 Hz and the fit at 1000 Hz would fail.
    ToneFit fit = fitTone(steady, TONE_HZ, decoded.rate);
    EXPECT_NEAR(fit.amplitude, TONE_AMPLITUDE, 0.05);
    EXPECT_GT(fit.snrDb(), minimumSnrDb);
}

// `rate` is what the sound is fed at, `decodedRate` what the file must have; they differ where the
// format needs a conversion.
struct FormatCase {
    RecordingFormat format;
    unsigned rate;
    int decodedRate;
    double minimumSnrDb;
};

class RecordingFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(RecordingFormats, decodeToTheToneWrittenWithTheStationsTags) {
    const FormatCase& format = GetParam();
    TemporaryDirectory folder;
    RecordingPoint point;
    ASSERT_EQ(point.start(format.rate, requestFor(folder.path() / "kxtune", format.format)), "");
    std::size_t phase = 0;
    std::vector<float> samples = tone(format.rate, 2.0, phase);
    point.take(samples, 2);
    RecordingProgress ended = point.stop();

    EXPECT_FALSE(ended.active);
    EXPECT_EQ(ended.problem, "");
    EXPECT_EQ(ended.droppedFrames, 0u);
    EXPECT_DOUBLE_EQ(ended.seconds, 2.0);
    EXPECT_EQ(std::filesystem::path(ended.file).parent_path(), folder.path() / "kxtune");
    EXPECT_EQ(ended.bytes, std::filesystem::file_size(ended.file));
    DecodedRecording decoded = decodeRecording(ended.file);
    ASSERT_TRUE(decoded.opened) << ended.file;
    EXPECT_EQ(decoded.rate, format.decodedRate);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_NEAR(static_cast<double>(decoded.samples.size()) / 2 / decoded.rate, 2.0, 0.05);
    expectTone(decoded, format.minimumSnrDb);
    EXPECT_EQ(decoded.title, "Radio Norvik");
    EXPECT_EQ(decoded.comment, "99.10 MHz, Virtual SDR");
    EXPECT_EQ(decoded.date.substr(0, 4), "2024");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RecordingFormats,
    testing::Values(FormatCase{RecordingFormat::flac, 48000, 48000, 60},
                    FormatCase{RecordingFormat::wav, 44100, 44100, 60},
                    FormatCase{RecordingFormat::opus, 48000, 48000, 20},
                    // Opus takes no 44.1 kHz: the sound is converted to 48 kHz.
                    FormatCase{RecordingFormat::opus, 44100, 48000, 20}));

TEST(Recorder, aRecordingGoesOnUntilStoppedAndKeepsEveryFrameFed) {
    TemporaryDirectory folder;
    RecordingPoint point;
    ASSERT_EQ(point.start(48000, requestFor(folder.path())), "");
    std::size_t phase = 0;
    for (int piece = 0; piece < 10; ++piece) {
        std::vector<float> samples = tone(48000, 0.1, phase);
        point.take(samples, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(point.progress().active);
    // A refused start must leave the running recording alone, which the full frame count below
    // confirms.
    EXPECT_EQ(point.start(48000, requestFor(folder.path())), "A recording is under way already.");
    RecordingProgress ended = point.stop();
    DecodedRecording decoded = decodeRecording(ended.file);
    EXPECT_EQ(decoded.samples.size(), phase * 2);
    expectTone(decoded, 60);
    // Nothing goes into a recording once it has stopped.
    std::vector<float> after = tone(48000, 0.5, phase);
    point.take(after, 2);
    EXPECT_EQ(decodeRecording(ended.file).samples.size(), decoded.samples.size());
}

TEST(Recorder, aWriterThatFallsBehindCountsWhatItDropsAndNeverHoldsTheSoundUp) {
    TemporaryDirectory folder;
    RecordingPoint point;
    ASSERT_EQ(point.start(48000, requestFor(folder.path())), "");
    // More in one go than the tap holds: the rest is left out at once.
    std::size_t phase = 0;
    std::vector<float> samples = tone(48000, 3.0 * Recorder::TAP_SECONDS, phase);
    point.take(samples, 2);
    RecordingProgress ended = point.stop();
    std::size_t kept = decodeRecording(ended.file).samples.size() / 2;
    EXPECT_GT(ended.droppedFrames, 0u);
    // Every frame fed is either in the file or counted as dropped, never both or neither.
    EXPECT_EQ(kept + ended.droppedFrames, phase);
}

TEST(Recorder, neverWritesOverAFileThereAndNumbersTheNextOne) {
    TemporaryDirectory folder;
    RecordingRequest request = requestFor(folder.path());
    std::filesystem::path taken =
        folder.path() / recordingFileName(request.station, request.start, "flac", 1);
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a recording starts. The file has the name that number 1 would get.
    std::ofstream(taken) << "someone's file";
    RecordingPoint point;
    std::vector<std::string> made;
    // The same request twice, start time included, so only the number can tell the files apart: 2,
    // as 1 is taken, then 3.
    for (int recording = 0; recording < 2; ++recording) {
        ASSERT_EQ(point.start(48000, request), "");
        std::size_t phase = 0;
        point.take(tone(48000, 0.1, phase), 2);
        made.push_back(point.stop().file);
    }
    // One that heard nothing leaves no file behind, and says so.
    ASSERT_EQ(point.start(48000, request), "");
    RecordingProgress silent = point.stop();
    EXPECT_EQ(silent.problem, "Nothing was heard to record, so no file was kept.");
    EXPECT_FALSE(std::filesystem::exists(silent.file));
    std::ifstream kept(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone's file");
    EXPECT_EQ(
        made[0],
        (folder.path() / recordingFileName(request.station, request.start, "flac", 2)).string());
    EXPECT_EQ(
        made[1],
        (folder.path() / recordingFileName(request.station, request.start, "flac", 3)).string());
    EXPECT_NE(made[0].find(" (2).flac"), std::string::npos);
}

TEST(Recorder, hostileStationNamesMakeFilesInsideTheFolder) {
    const std::string names[] = {"../../etc/passwd", ".hidden", "..", "line\nbreak\x01\x7f", "   ",
                                 "", "a/b/c", std::string(400, 'x'),
                                 // A long name cut within a two-byte character.
                                 std::string(159, 'y') + "\xc3\xa9\xc3\xa9"};
    TemporaryDirectory folder;
    RecordingPoint point;
    // Folder and start time are the same throughout, so names cleaned to the same text also have
    // to be numbered apart.
    for (const std::string& name : names) {
        RecordingRequest request = requestFor(folder.path());
        request.station = name;
        ASSERT_EQ(point.start(48000, request), "") << name;
        std::size_t phase = 0;
        point.take(tone(48000, 0.1, phase), 2);
        std::filesystem::path file = point.stop().file;
        std::string base = file.filename().string();
        EXPECT_EQ(file.parent_path(), folder.path()) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << name;
        EXPECT_NE(base.front(), '.') << name;
        EXPECT_NE(base.front(), ' ') << name;
        EXPECT_LE(base.size(), 255u) << name;
        // Unsigned, because the bytes of a two-byte character are above 0x7f and would be negative
        // where char is signed, failing the comparison.
        for (unsigned char c : base) {
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << name;
        }
        EXPECT_TRUE(decodeRecording(file).opened) << name;
    }
    EXPECT_EQ(fileSafeName(""), "Recording");
    // 159 bytes and one two-byte character make 161. The character goes as a whole; a cut at 160
    // would leave half of it.
    EXPECT_EQ(fileSafeName(std::string(159, 'y') + "\xc3\xa9\xc3\xa9"), std::string(159, 'y'));
    EXPECT_EQ(fileSafeName("..a/b"), "a_b");
}

TEST(Recorder, aFolderThatCannotBeMadeIsToldAndNothingRecords) {
    TemporaryDirectory folder;
    // A plain file of that name stops the folder from being made even for root, whom permissions
    // would not stop.
    std::ofstream(folder.path() / "kxtune") << "a file where the folder should be";
    RecordingPoint point;
    std::string problem = point.start(48000, requestFor(folder.path() / "kxtune"));
    EXPECT_NE(problem.find("Cannot create the folder"), std::string::npos) << problem;
    EXPECT_FALSE(point.progress().active);
    EXPECT_EQ(point.start(0, requestFor(folder.path())),
              "There is no sound to record: the sound system cannot be used.");
}

TEST(Recorder, aFolderRemovedMidwayEndsTheRecordingAndWhatWasRecordedComesBack) {
    TemporaryDirectory home;
    std::filesystem::path folder = home.path() / "Music" / "kxtune";
    RecordingPoint point;
    ASSERT_EQ(point.start(48000, requestFor(folder)), "");
    std::size_t phase = 0;
    // One second is 1000 whole periods, so the tone that feedUntil() starts anew at 0 joins it
    // smoothly and the 60 dB asked for at the end can be reached.
    std::vector<float> before = tone(48000, 1.0, phase);
    point.take(before, 2);
    while (point.progress().seconds < 1.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On Linux this removes the names only: the data of a file still open lasts until it is
    // closed.
    std::filesystem::remove_all(home.path() / "Music");
    feedUntil(point, 48000, [&] { return !point.progress().active; });

    RecordingProgress ended = point.progress();
    ASSERT_FALSE(ended.active);
    EXPECT_NE(ended.problem.find("deleted"), std::string::npos) << ended.problem;
    EXPECT_NE(ended.problem.find("kept in " + ended.file), std::string::npos);
    DecodedRecording decoded = decodeRecording(ended.file);
    ASSERT_TRUE(decoded.opened);
    EXPECT_GE(decoded.samples.size(), before.size());
    expectTone(decoded, 60);
}

// A tmpfs of 1 MiB in a mount namespace of the child's own: the disk fills within seconds.
TEST(Recorder, aFullDiskEndsTheRecordingWithAPlayableFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root (in a mount namespace)";
    }
    TemporaryDirectory disk;
    // The outcome comes back as text because a failed expectation in a forked child would not
    // reach the parent's results. Decoding happens in there too, as the mount is visible nowhere
    // else.
    std::string result = inChildProcess([&]() -> std::string {
        // The order counts: a namespace of its own first, then every mount made private, since
        // shared ones would pass the new mount on to the parent's namespace, and only then the
        // tmpfs.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
            return "skip";
        }
        RecordingPoint point;
        RecordingRequest request = requestFor(disk.path(), RecordingFormat::wav);
        if (std::string problem = point.start(48000, request); !problem.empty()) {
            return problem;
        }
        feedUntil(point, 48000, [&] { return !point.progress().active; });
        RecordingProgress ended = point.progress();
        DecodedRecording decoded = decodeRecording(ended.file);
        if (ended.active || ended.problem.find("full") == std::string::npos) {
            return "still recording, or the wrong reason: " + ended.problem;
        }
        // 1 MiB has room for about 131000 frames even at 8 bytes each, so one second's 48000 must
        // be there. The length told must match the file exactly; adding 0.5 rounds, as the product
        // may come out just below a whole number.
        if (!decoded.opened || decoded.samples.size() / 2 < 48000 ||
            decoded.samples.size() / 2 != static_cast<std::size_t>(ended.seconds * 48000 + 0.5)) {
            return "the file holds " + std::to_string(decoded.samples.size() / 2) + " frames of " +
                   std::to_string(ended.seconds) + " s";
        }
        return "ok";
    });
    if (result == "skip") {
        GTEST_SKIP() << "no tmpfs could be mounted in a mount namespace here";
    }
    EXPECT_EQ(result, "ok");
}

}  // namespace
