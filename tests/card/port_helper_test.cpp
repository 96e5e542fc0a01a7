#include "card/port_helper.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "card/hardware_port.h"
#include "card/linux_port_system_calls.h"
#include "card/radio_card.h"
#include "support/temporary_directory.h"

namespace {

constexpr std::size_t PORT_SPACE = 0x400;

// A file that stands in for /dev/port: one byte per port, all zero at first.
class PortFile {
public:
    PortFile() : path_(folder_.path() / "port") {
        std::ofstream(path_, std::ios::binary) << std::string(PORT_SPACE, '\0');
    }
    const std::filesystem::path& path() const { return path_; }
    int open() const { return ::open(path_.c_str(), O_RDWR | O_CLOEXEC); }
    std::vector<std::uint8_t> bytes() const {
        std::ifstream file(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    TemporaryDirectory folder_;
    std::filesystem::path path_;
};

int exitStatusOf(pid_t helper) {
    int status = 0;
    EXPECT_EQ(::waitpid(helper, &status, 0), helper);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PortHelper, ServesTheOnePortAndRefusesEveryOther) {
    PortFile ports;
    pid_t helper = -1;
    int channel = startPortHelper(ports.open(), 0x350, helper);
    ASSERT_GE(channel, 0);

    EXPECT_EQ(requestPortWrite(channel, 0x350, 0xC7), 1);
    std::uint8_t byte = 0;
    EXPECT_EQ(requestPortRead(channel, 0x350, byte), 1);
    EXPECT_EQ(byte, 0xC7);
    for (std::uint16_t other : {0x351, 0x34F, 0x358, 0x80, 0x0, 0xFFFF}) {
        EXPECT_EQ(requestPortWrite(channel, other, 0xFF), -EPERM) << other;
        EXPECT_EQ(requestPortRead(channel, other, byte), -EPERM) << other;
    }
    std::vector<std::uint8_t> expected(PORT_SPACE, 0);
    expected[0x350] = 0xC7;
    EXPECT_EQ(ports.bytes(), expected);

    ::close(channel);
    EXPECT_EQ(exitStatusOf(helper), 0);
}

TEST(PortHelper, AnswersAMalformedRequestWithEinvalAndGoesOn) {
    PortFile ports;
    pid_t helper = -1;
    int channel = startPortHelper(ports.open(), 0x350, helper);
    ASSERT_GE(channel, 0);
    const std::vector<std::string> malformed = {std::string("x\x01\x50\x03", 4), "w",
                                                std::string(64, 'w')};
    for (const std::string& request : malformed) {
        ASSERT_EQ(::send(channel, request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
        std::int32_t answer[2] = {};
        ASSERT_GT(::recv(channel, answer, sizeof answer, 0), 0);
        EXPECT_EQ(answer[0], -EINVAL);
    }
    EXPECT_EQ(requestPortWrite(channel, 0x350, 0x05), 1);
    EXPECT_EQ(ports.bytes()[0x350], 0x05);
    ::close(channel);
    EXPECT_EQ(exitStatusOf(helper), 0);
}

TEST(PortHelper, TheCallersProcessKeepsNoDescriptorOfTheDevice) {
    PortFile ports;
    int device = ports.open();
    pid_t helper = -1;
    int channel = startPortHelper(device, 0x350, helper);
    ASSERT_GE(channel, 0);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), error), ports.path());
    }
    ::close(channel);
    exitStatusOf(helper);
}

TEST(PortHelper, AGoneHelperFailsTheRequestWithoutKillingTheCaller) {
    PortFile ports;
    pid_t helper = -1;
    int channel = startPortHelper(ports.open(), 0x350, helper);
    ASSERT_GE(channel, 0);
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    EXPECT_EQ(requestPortWrite(channel, 0x350, 0x04), -EPIPE);
    std::uint8_t byte = 0;
    EXPECT_EQ(requestPortRead(channel, 0x350, byte), -EPIPE);
    ::close(channel);
}

// Where ioperm is missing, the card is reached through the helper, byte for byte.
TEST(PortHelper, CarriesTheCardsWritesWhenIopermIsMissing) {
    PortFile ports;
    LinuxPortSystemCalls system(ports.path().string(), false);
    HardwarePort hardware(system);
    RadioCard card(hardware);
    EXPECT_EQ(card.openCard(0x358), "");
    EXPECT_EQ(ports.bytes()[0x358], 0x04);
    card.setVolume(3);
    card.tuneTo(8750);
    EXPECT_EQ(hardware.portWriteByte(0x350, 0x01), EPERM);
    card.closeCard();
    std::vector<std::uint8_t> expected(PORT_SPACE, 0);
    expected[0x358] = 0x05;
    EXPECT_EQ(ports.bytes(), expected);
}

}  // namespace
