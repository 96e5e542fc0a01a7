#include "card/trace_port.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "card/radio_card.h"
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
    EXPECT_NE(problem.find("Cannot write the port trace to " + path), std::string::npos);
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos);
    card.tuneTo(8750);
    EXPECT_EQ(inner.bytesWritten().size(), 50u);
}

}  // namespace
