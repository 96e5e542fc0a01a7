/*
 * Checks that TracePort hands requests on to the port it wraps and appends a line for each, and
 * that trouble with the trace leaves the card working. A line holds the direction, the port, the
 * value and, if the backend refused, the name of the error. A trace that cannot be opened is
 * reported in the text returned by the open, whereas lines lost later are reported on an error
 * stream.
 */
#include "card/trace_port.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "card/radio_card.h"
#include "card/unavailable_port.h"
#include "support/recording_port.h"
#include "support/temporary_directory.h"

namespace {

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TracePort, AppendsOneLinePerAccessInLowerCaseHex) {
    TemporaryDirectory folder;
    std::filesystem::path path = folder.path() / "trace";
    std::ofstream(path) << "earlier run\n";

    auto recording = std::make_unique<RecordingPort>();
    // Taken before the move, because the trace owns the port afterwards; the reference holds for
    // as long as the trace lives.
    RecordingPort& inner = *recording;
    inner.status = 0xFE;
    TracePort trace(std::move(recording), path.string());
    RadioCard card(trace);
    EXPECT_EQ(card.openCard(ALTERNATE_BASE_PORT), "");
    card.setVolume(3);
    card.readStatus();
    trace.portWriteWord(ALTERNATE_BASE_PORT, 0xABCD);
    std::uint32_t dword = 0;
    trace.portReadDword(ALTERNATE_BASE_PORT, dword);
    card.closeCard();

    // The trace object still exists here, so its lines must have reached the file by the time the
    // card is closed. The number of hex digits follows the width of the access: two for a byte,
    // four for a word, eight for a dword.
    EXPECT_EQ(contentsOf(path),
              "earlier run\n"
              "w 0x358 0x04\n"
              "w 0x358 0x05\n"
              "r 0x358 0xfe\n"
              "w 0x358 0xabcd\n"
              "r 0x358 0x000000fe\n");
    EXPECT_EQ(inner.accesses.size(), 5u);
}

TEST(TracePort, ATraceThatCannotBeWrittenIsReportedAndTheCardStillWorks) {
    TemporaryDirectory folder;
    std::string path = (folder.path() / "missing" / "trace").string();
    auto recording = std::make_unique<RecordingPort>();
    RecordingPort& inner = *recording;
    TracePort trace(std::move(recording), path);
    RadioCard card(trace);

    std::string problem = card.openCard(PRIMARY_BASE_PORT);
    EXPECT_NE(problem.find("Cannot write the port trace to \"" + path + "\""), std::string::npos);
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos);
    card.tuneTo(8750);
    // One write from the opening and 49 from tuning: the wrapped port gets them all although no
    // trace is kept.
    EXPECT_EQ(inner.bytesWritten().size(), 50u);
}

TEST(TracePort, MarksARequestTheBackendRefusedWithTheErrorsName) {
    TemporaryDirectory folder;
    std::filesystem::path path = folder.path() / "trace";
    TracePort trace(std::make_unique<UnavailablePort>("no card"), path.string());
    RadioCard card(trace);
    EXPECT_EQ(card.openCard(PRIMARY_BASE_PORT), "no card");
    card.readStatus();
    card.closeCard();
    // The initial latch is written even though the open failed, and the refused read is logged
    // with the value 0xff.
    EXPECT_EQ(contentsOf(path), "w 0x350 0x04 ENODEV\nr 0x350 0xff ENODEV\n");
}

// Anything but a regular file or a character device is refused at once, without waiting for a
// reader, and left as it was; the card works all the same.
TEST(TracePort, RefusesAFifoAndAFolderWithoutWaiting) {
    TemporaryDirectory folder;
    std::filesystem::path fifo = folder.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "folder");
    const struct {
        std::filesystem::path path;
        const char* kind;
    } cases[] = {
        {fifo, "it is a FIFO, whose reader could stall the tuner"},
        {folder.path() / "folder", "it is a folder"},
    };
    // Nobody reads from the FIFO, so opening it for writing in the ordinary blocking way would
    // hang the test here.
    for (const auto& c : cases) {
        auto recording = std::make_unique<RecordingPort>();
        RecordingPort& inner = *recording;
        TracePort trace(std::move(recording), c.path.string());
        RadioCard card(trace);
        EXPECT_EQ(card.openCard(PRIMARY_BASE_PORT), "Cannot write the port trace to \"" +
                                                        c.path.string() + "\": " + c.kind +
                                                        ". The card works without it.");
        card.tuneTo(8750);
        EXPECT_EQ(inner.bytesWritten().size(), 50u);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(TracePort, QuotesAnOverlongNameShortened) {
    std::string path = "/" + std::string(100000, 'x');
    TracePort trace(std::make_unique<RecordingPort>(), path);
    // The quoted part is cut to 60 characters, the slash and 59 of the x's, while the count gives
    // the full length of 100001.
    EXPECT_EQ(trace.openPortDriver(PRIMARY_BASE_PORT),
              "Cannot write the port trace to \"/" + std::string(59, 'x') +
                  "...\" (100001 characters): File name too long. The card works without it.");
}

TEST(TracePort, TakesACharacterDeviceAndSaysOnceWhenLinesAreLost) {
    // Linux lets both devices be opened, but /dev/null swallows what is written and /dev/full
    // fails each write with "No space left on device".
    for (const char* device : {"/dev/null", "/dev/full"}) {
        std::FILE* errors = std::tmpfile();
        auto recording = std::make_unique<RecordingPort>();
        RecordingPort& inner = *recording;
        {
            // The trace lives in an inner scope so that anything it says up to its destruction is
            // in the error file before that is read.
            TracePort trace(std::move(recording), device, errors);
            RadioCard card(trace);
            EXPECT_EQ(card.openCard(PRIMARY_BASE_PORT), "") << device;
            card.tuneTo(8750);
            card.readStatus();
            EXPECT_EQ(inner.accesses.size(), 51u);
        }
        std::rewind(errors);
        char said[512] = {};
        std::size_t length = std::fread(said, 1, sizeof said - 1, errors);
        std::fclose(errors);
        // All 51 accesses go untraced on /dev/full, yet the message is expected once.
        std::string expected =
            device == std::string("/dev/full")
                ? "kxtune: cannot write the port trace to /dev/full: No space left on device. It "
                  "misses lines from here on.\n"
                : "";
        EXPECT_EQ(std::string(said, length), expected) << device;
    }
}

}  // namespace
