#include "card/port_helper.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "card/hardware_port.h"
#include "card/linux_port_system_calls.h"
#include "card/radio_card.h"
#include "support/forked_child.h"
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
    // An empty request must not read as the tuner having gone: the card would be lost for good.
    const std::vector<std::string> malformed = {std::string("x\x01\x50\x03", 4), "w",
                                                std::string(64, 'w'), std::string()};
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

// What the helper holds: its channel and the device, nothing the tuner had open at the fork.
TEST(PortHelper, KeepsNoDescriptorButItsTwo) {
    PortFile ports;
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0);
    pid_t helper = -1;
    int channel = startPortHelper(ports.open(), 0x350, helper);
    ASSERT_GE(channel, 0);
    // Once it answers, it has done with its start.
    EXPECT_EQ(requestPortWrite(channel, 0x350, 0x01), 1);
    ::close(inherited[1]);
    ASSERT_EQ(::fcntl(inherited[0], F_SETFL, O_NONBLOCK), 0);
    char byte;
    EXPECT_EQ(::read(inherited[0], &byte, 1), 0) << "the helper still holds the pipe's write end";
    ::close(inherited[0]);
    ::close(channel);
    EXPECT_EQ(exitStatusOf(helper), 0);
}

// Whether the helper started by an unprivileged process can be read by that process's user,
// as a debugger or a core dump would: "readable" or "private".
std::string helperMemoryAccess() {
    PortFile ports;
    int device = ports.open();
    return inChildProcess([device]() -> std::string {
        // Changing the user makes a process undumpable; a tuner started by its user is not.
        if (!becomeUnprivileged() || ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
            return "cannot become an ordinary user";
        }
        pid_t helper = -1;
        int channel = startPortHelper(device, 0x350, helper);
        std::uint8_t byte = 0;
        if (channel < 0 || requestPortRead(channel, 0x350, byte) != 1) {
            return "no helper";
        }
        int memory = ::open(("/proc/" + std::to_string(helper) + "/mem").c_str(), O_RDONLY);
        std::string access = memory >= 0 ? "readable" : "private";
        if (memory >= 0) {
            ::close(memory);
        }
        ::close(channel);
        ::waitpid(helper, nullptr, 0);
        return access;
    });
}

TEST(PortHelper, ItsMemoryIsNotOpenToTheUsersOtherProcesses) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "telling a private process apart needs root to become another user";
    }
    EXPECT_EQ(helperMemoryAccess(), "private");
}

// A helper that could not give up its rights serves nothing: the tuner's requests fail as
// with a helper that is gone.
TEST(PortHelper, StopsWhenItCannotGiveUpItsRights) {
    PortFile ports;
    int device = ports.open();
    std::string outcome = inChildProcess([device]() -> std::string {
        // capset fails in this process and its children, as where a security module refuses it.
        sock_filter refuseCapset[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_capset, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(refuseCapset)), refuseCapset};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            return "no seccomp filter";
        }
        pid_t helper = -1;
        int channel = startPortHelper(device, 0x350, helper);
        if (channel < 0) {
            return "no helper";
        }
        long written = requestPortWrite(channel, 0x350, 0x05);
        ::close(channel);
        int status = 0;
        ::waitpid(helper, &status, 0);
        return std::to_string(written) + " " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    });
    EXPECT_EQ(outcome, std::to_string(-EPIPE) + " " + std::to_string(HELPER_UNSAFE_EXIT_CODE));
    EXPECT_EQ(ports.bytes()[0x350], 0);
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
