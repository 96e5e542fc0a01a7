/*
 * Drives HardwarePort against a scripted system instead of the kernel and checks both the texts it
 * returns and the port cycles it causes. Each test sets the results of the system calls, opens the
 * port and then reads back what the fake recorded. Two ways to the port are covered, ioperm and
 * /dev/port, along with the refusals of each. An empty list of cycles is the proof that a refused
 * access never reached the hardware.
 */
#include "card/hardware_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "card/radio_card.h"

namespace {

// Stands in for the kernel: grants or refuses access and records every port cycle.
struct FakeSystem final : PortSystemCalls {
    // The defaults describe a system that grants everything. Failures are given as negative errno
    // values, which HardwarePort turns into positive ones or into text.
    int iopermResult = 0;
    int openResult = 7;
    int dropResult = 0;
    // The number of bytes moved, as pread and pwrite report it: 1 is a full transfer of a single
    // byte.
    long transferResult = 1;
    bool holdsRawIo = false;
    std::string lockdown;
    int devPortAccessResult = 0;
    std::uint8_t portValue = 0xA5;

    std::vector<std::uint16_t> iopermPorts;
    // Holds transfers only, in order and with decimal numbers; opening, closing and dropping are
    // recorded elsewhere, so tests can require this list to be empty after a successful open.
    std::vector<std::string> cycles;
    int drops = 0;
    std::vector<int> closed;

    int ioperm(std::uint16_t port) override {
        iopermPorts.push_back(port);
        return iopermResult;
    }
    std::uint8_t inb(std::uint16_t port) override {
        cycles.push_back("inb " + std::to_string(port));
        return portValue;
    }
    void outb(std::uint16_t port, std::uint8_t byte) override {
        cycles.push_back("outb " + std::to_string(port) + " " + std::to_string(byte));
    }
    int openDevPort(std::uint16_t) override { return openResult; }
    long devPortRead(int fd, std::uint8_t& byte, std::uint16_t port) override {
        cycles.push_back("pread " + std::to_string(fd) + " " + std::to_string(port));
        // The byte is filled in even when transferResult is a failure, so a test can tell whether
        // the caller discards it.
        byte = portValue;
        return transferResult;
    }
    long devPortWrite(int fd, std::uint8_t byte, std::uint16_t port) override {
        cycles.push_back("pwrite " + std::to_string(fd) + " " + std::to_string(port) + " " +
                         std::to_string(byte));
        return transferResult;
    }
    void closeDevPort(int fd) override { closed.push_back(fd); }
    int dropPortCapabilities() override {
        // Counts attempts, including those that dropResult makes fail.
        ++drops;
        return dropResult;
    }
    bool holdsRawIoCapability() override { return holdsRawIo; }
    std::string kernelLockdown() override { return lockdown; }
    int devPortAccess() override { return devPortAccessResult; }
    // A fixed path lets the tests compare whole messages, including the setcap command.
    std::string executablePath() override { return "/opt/kxtune/bin/kxtune"; }

    // A kernel that refuses the port for these reasons.
    static FakeSystem refusing(int iopermResult, int openResult, bool holdsRawIo,
                               const char* lockdown, int devPortAccessResult) {
        FakeSystem system;
        system.iopermResult = iopermResult;
        system.openResult = openResult;
        system.holdsRawIo = holdsRawIo;
        system.lockdown = lockdown;
        system.devPortAccessResult = devPortAccessResult;
        return system;
    }
};

TEST(HardwarePort, IopermGrantsExactlyTheCardsPortAndDropsTheCapability) {
    FakeSystem system;
    HardwarePort port(system);
    EXPECT_EQ(port.openPortDriver(0x358), "");
    EXPECT_EQ(system.iopermPorts, (std::vector<std::uint16_t>{0x358}));
    EXPECT_EQ(system.drops, 1);

    EXPECT_EQ(port.portWriteByte(0x358, 0xC7), 0);
    EXPECT_EQ(port.portReadByte(0x358), 0xA5);
    // 0x358 is 856 and 0xC7 is 199. The exact list also shows that neither access caused an extra
    // cycle.
    EXPECT_EQ(system.cycles, (std::vector<std::string>{"outb 856 199", "inb 856"}));
}

TEST(HardwarePort, TakesThePortOnceBeforeTheOpenAndTheOpenReportsHowItWent) {
    FakeSystem system;
    system.iopermResult = -EPERM;
    system.openResult = -EACCES;
    HardwarePort port(system);
    std::string problem = port.acquire(0x358);
    EXPECT_NE(problem.find("CAP_SYS_RAWIO"), std::string::npos);
    // The second call repeats the stored outcome: the single entry in iopermPorts shows that the
    // system was not asked again.
    EXPECT_EQ(port.openPortDriver(0x358), problem);
    EXPECT_EQ(system.iopermPorts, (std::vector<std::uint16_t>{0x358}));

    FakeSystem granting;
    HardwarePort held(granting);
    EXPECT_EQ(held.acquire(0x358), "");
    EXPECT_EQ(granting.drops, 1);
    // Once a port is held, opening another one is refused without a new request to the system, and
    // writes to that other port fail with EPERM.
    EXPECT_EQ(held.openPortDriver(0x350), "kxtune holds I/O port 0x358, not 0x350.");
    EXPECT_EQ(held.portWriteByte(0x350, 0x04), EPERM);
    EXPECT_EQ(granting.iopermPorts.size(), 1u);
    EXPECT_TRUE(granting.cycles.empty());
}

TEST(HardwarePort, FallsBackToDevPortWithOneTransferPerAccessAtThePortsOffset) {
    FakeSystem system;
    // ENOSYS stands for a kernel without ioperm, which sends HardwarePort on to /dev/port.
    system.iopermResult = -ENOSYS;
    HardwarePort port(system);
    EXPECT_EQ(port.openPortDriver(0x350), "");
    EXPECT_EQ(port.portWriteByte(0x350, 0x87), 0);
    EXPECT_EQ(port.portReadByte(0x350), 0xA5);
    // Descriptor 7 comes from openResult, and the offset is the port number itself: 0x350 is 848,
    // and 0x87 is 135.
    EXPECT_EQ(system.cycles, (std::vector<std::string>{"pwrite 7 848 135", "pread 7 848"}));
    EXPECT_EQ(system.drops, 1);

    port.closePortDriver();
    EXPECT_EQ(system.closed, (std::vector<int>{7}));
}

TEST(HardwarePort, RefusesEveryOtherPortAndEveryWiderAccess) {
    // Runs once over ioperm and once over /dev/port, as the limits must hold whichever way the
    // port was reached.
    for (int iopermResult : {0, -ENOSYS}) {
        FakeSystem system;
        system.iopermResult = iopermResult;
        HardwarePort port(system);
        port.openPortDriver(0x350);

        // Starting from 0 shows that a refused read really sets its result to all ones and does
        // not leave it untouched.
        std::uint16_t word = 0;
        std::uint32_t dword = 0;
        EXPECT_EQ(port.portWriteByte(0x351, 0x00), EPERM);
        EXPECT_EQ(port.portWriteByte(0x80, 0x00), EPERM);
        EXPECT_EQ(port.portReadByte(0x358), 0xFF);
        // The port number is the one held, so it is the width that is refused: a word at 0x350
        // would also touch 0x351.
        EXPECT_EQ(port.portWriteWord(0x350, 0x1234), EPERM);
        EXPECT_EQ(port.portWriteDword(0x350, 0x1234), EPERM);
        EXPECT_EQ(port.portReadWord(0x350, word), EPERM);
        EXPECT_EQ(port.portReadDword(0x350, dword), EPERM);
        EXPECT_EQ(word, 0xFFFF);
        EXPECT_EQ(dword, 0xFFFFFFFFu);
        EXPECT_TRUE(system.cycles.empty());
    }
}

TEST(HardwarePort, ExplainsAFailedOpenAndThenDoesNothing) {
    const struct {
        int iopermResult;
        int openResult;
        const char* text;
    } cases[] = {
        {-EPERM, -EACCES,
         "kxtune may not reach the card's I/O port 0x350: it needs the CAP_SYS_RAWIO capability. "
         "Grant it with `sudo setcap cap_sys_rawio+ep /opt/kxtune/bin/kxtune`, or set "
         "KXTUNE_CARD=virtual to use the virtual card."},
        {-ENOSYS, -EPERM,
         "kxtune may not reach the card's I/O port 0x350: it needs the CAP_SYS_RAWIO capability. "
         "Grant it with `sudo setcap cap_sys_rawio+ep /opt/kxtune/bin/kxtune`, or set "
         "KXTUNE_CARD=virtual to use the virtual card."},
        {-ENOSYS, -ENOENT,
         "This system offers no way to reach the card's I/O port 0x350 (ioperm: Function not "
         "implemented; /dev/port: No such file or directory). Set KXTUNE_CARD=virtual to use the "
         "virtual card."},
    };
    for (const auto& c : cases) {
        FakeSystem system;
        system.iopermResult = c.iopermResult;
        system.openResult = c.openResult;
        HardwarePort port(system);
        // Going through RadioCard shows that the reason reaches its caller unchanged and that
        // later card calls cause no port cycles after a failed open.
        RadioCard card(port);
        EXPECT_EQ(card.openCard(0x350), c.text);
        card.setVolume(3);
        card.tuneTo(8750);
        EXPECT_EQ(card.readStatus(), 0xFF);
        card.closeCard();
        EXPECT_TRUE(system.cycles.empty());
        // With no port gained, no capabilities are given up and there is no descriptor to close.
        EXPECT_EQ(system.drops, 0);
        EXPECT_TRUE(system.closed.empty());
    }
}

// Each refusal names what is actually missing, with a command that grants it where one exists.
TEST(HardwarePort, SaysWhatKeepsThePortOutOfReach) {
    const std::string virtualHint = "set KXTUNE_CARD=virtual to use the virtual card.";
    const struct {
        int iopermResult;
        int openResult;
        bool holdsRawIo;
        const char* lockdown;
        int devPortAccessResult;
        std::string text;
    } cases[] = {
        {-EPERM, -EPERM, false, "integrity", 0,
         "The kernel is locked down (integrity), so no program may reach I/O ports such as the "
         "card's 0x350. Lockdown comes with Secure Boot: switch Secure Boot off in the firmware "
         "settings, or run `sudo mokutil --disable-validation` and restart. Or " +
             virtualHint},
        {-ENOSYS, -EPERM, true, "confidentiality", 0,
         "The kernel is locked down (confidentiality), so no program may reach I/O ports such as "
         "the card's 0x350. Lockdown comes with Secure Boot: switch Secure Boot off in the "
         "firmware settings, or run `sudo mokutil --disable-validation` and restart. Or " +
             virtualHint},
        {-ENOSYS, -EACCES, true, "", -EACCES,
         "kxtune reaches the card's I/O port 0x350 through /dev/port here, which only root may "
         "open for writing: it needs the CAP_SYS_RAWIO and CAP_DAC_OVERRIDE capabilities, and "
         "gives both up once it holds the port. Grant them with `sudo setcap "
         "cap_sys_rawio,cap_dac_override+ep /opt/kxtune/bin/kxtune`, or " +
             virtualHint},
        {-ENOSYS, -EPERM, false, "", -EACCES,
         "kxtune reaches the card's I/O port 0x350 through /dev/port here, which only root may "
         "open for writing: it needs the CAP_SYS_RAWIO and CAP_DAC_OVERRIDE capabilities, and "
         "gives both up once it holds the port. Grant them with `sudo setcap "
         "cap_sys_rawio,cap_dac_override+ep /opt/kxtune/bin/kxtune`, or " +
             virtualHint},
        {-EPERM, -EACCES, true, "", -EACCES,
         "kxtune holds the CAP_SYS_RAWIO capability, yet the system refuses it the card's I/O port "
         "0x350 (Operation not permitted): a container or a security policy keeps it out. Start "
         "kxtune outside it, or " +
             virtualHint},
    };
    for (const auto& c : cases) {
        FakeSystem system = FakeSystem::refusing(c.iopermResult, c.openResult, c.holdsRawIo,
                                                 c.lockdown, c.devPortAccessResult);
        HardwarePort port(system);
        EXPECT_EQ(port.openPortDriver(0x350), c.text);
        EXPECT_EQ(system.drops, 0);
    }
}

// Started from a desktop menu, nobody sets a variable: when the program chose the card, each
// refusal points to the window's receiver menu instead.
TEST(HardwarePort, WhenTheProgramChoseTheCardARefusalPointsToTheMenu) {
    const std::string menu =
        "right-click the tuner window to choose another receiver, such as the virtual card.";
    const struct {
        int iopermResult;
        int openResult;
        bool holdsRawIo;
        const char* lockdown;
        std::string ending;
    } cases[] = {
        {-EPERM, -EACCES, false, "", "/opt/kxtune/bin/kxtune`, or " + menu},
        {-ENOSYS, -EACCES, true, "", "/opt/kxtune/bin/kxtune`, or " + menu},
        {-EPERM, -EACCES, true, "", "Start kxtune outside it, or " + menu},
        {-EPERM, -EPERM, false, "integrity", "and restart. Or " + menu},
        {-ENOSYS, -ENOENT, false, "",
         "No such file or directory). Right-click the tuner window to choose another receiver, "
         "such as the virtual card."},
    };
    for (const auto& c : cases) {
        FakeSystem system =
            FakeSystem::refusing(c.iopermResult, c.openResult, c.holdsRawIo, c.lockdown, -EACCES);
        HardwarePort port(system, CardChooser::program);
        std::string problem = port.openPortDriver(0x350);
        EXPECT_GT(problem.size(), c.ending.size());
        // The minimum keeps the subtraction from wrapping below zero when a message is shorter
        // than its ending, so the test fails with a readable comparison instead of an exception
        // from substr.
        EXPECT_EQ(problem.substr(problem.size() - std::min(problem.size(), c.ending.size())),
                  c.ending);
        EXPECT_EQ(problem.find("KXTUNE_CARD"), std::string::npos) << problem;
    }
}

TEST(HardwarePort, AProcessThatCannotDropItsPortRightsIsToldToStop) {
    FakeSystem system;
    EXPECT_EQ(dropPortRights(system), "");
    system.dropResult = -EPERM;
    EXPECT_EQ(dropPortRights(system),
              "kxtune cannot give up the CAP_SYS_RAWIO capability (Operation not permitted) and "
              "does not run with the right to reach every I/O port.");
    // One attempt for each call: the first success is not remembered.
    EXPECT_EQ(system.drops, 2);
}

TEST(HardwarePort, ReportsACapabilityThatCouldNotBeDroppedButKeepsThePort) {
    FakeSystem system;
    system.dropResult = -EPERM;
    HardwarePort port(system);
    // A text from openPortDriver() does not always mean that the port is out of reach: here it is
    // only a warning, and the write below still succeeds.
    EXPECT_EQ(port.openPortDriver(0x350),
              "kxtune holds the card's port but could not give up CAP_SYS_RAWIO: Operation not "
              "permitted.");
    EXPECT_EQ(port.portWriteByte(0x350, 0x04), 0);
}

TEST(HardwarePort, AFailedTransferIsReportedAndReadsAllOnes) {
    FakeSystem system;
    system.iopermResult = -ENOSYS;
    system.transferResult = -EIO;
    HardwarePort port(system);
    port.openPortDriver(0x350);
    EXPECT_EQ(port.portWriteByte(0x350, 0x04), EIO);
    std::uint32_t value = 0;
    EXPECT_EQ(port.readPort(0x350, 1, value), EIO);
    // The fake delivered 0xA5, but a failed read must not pass it on. All 32 bits are set even
    // though only one byte was asked for.
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

}  // namespace
