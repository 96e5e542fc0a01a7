/*
 * Checks how an optional card name, station list and trace path become a port driver, and who
 * counts as having chosen it. Most tests put a RadioCard on the driver and judge it by the status
 * byte. A setting that makes no sense still yields a driver; the problem comes out as the text
 * that opening returns.
 */
#include "card/port_backends.h"

#include <gtest/gtest.h>

#include <fstream>

#include "card/hardware_port.h"
#include "card/radio_card.h"
#include "receiver/station_list.h"
#include "support/temporary_directory.h"

namespace {

TEST(PortBackends, VirtualCardHearsTheNamedStations) {
    auto driver = choosePortDriver({"virtual", "99.10/mono", std::nullopt}, PRIMARY_BASE_PORT,
                                   CardChooser::user);
    RadioCard card(*driver);
    EXPECT_EQ(card.openCard(PRIMARY_BASE_PORT), "");
    card.tuneTo(9910);
    // Frequencies count in units of 10 kHz, so 9910 is the 99.10 of the list, and 0xFD is the
    // answer for a mono station.
    EXPECT_EQ(card.readStatus(), 0xFD);
    card.tuneTo(9930);
    EXPECT_EQ(card.readStatus(), 0xFF);
}

TEST(PortBackends, VirtualCardWithoutAListHearsTheBuiltInBand) {
    auto driver = choosePortDriver({"virtual", std::nullopt, std::nullopt}, PRIMARY_BASE_PORT,
                                   CardChooser::user);
    RadioCard card(*driver);
    card.openCard(PRIMARY_BASE_PORT);
    int heard = 0;
    // Steps of 20 are 200 kHz, which visits 103 channels. The count matches the size of the list
    // only if its stations sit on separate channels of this grid.
    for (Frequency f = 8750; f <= 10790; f += 20) {
        card.tuneTo(f);
        heard += (card.readStatus() & STATUS_NO_SIGNAL) == 0;
    }
    EXPECT_EQ(static_cast<std::size_t>(heard), builtInStations().size());
}

TEST(PortBackends, HardwareIsTheDefaultAndTheProgramsChoice) {
    // An empty name has to behave like an unset one: the hardware driver, with the choice left to
    // the program.
    for (auto name : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        PortEnvironment environment{name, std::nullopt, std::nullopt};
        auto driver = choosePortDriver(environment, PRIMARY_BASE_PORT, environment.cardChooser());
        EXPECT_NE(dynamic_cast<HardwarePort*>(driver.get()), nullptr);
        EXPECT_EQ(environment.cardChooser(), CardChooser::program);
    }
    for (const char* name : {"hardware", "virtual"}) {
        EXPECT_EQ((PortEnvironment{name, std::nullopt, std::nullopt}.cardChooser()),
                  CardChooser::user);
    }
}

TEST(PortBackends, AnOverlongCardNameIsQuotedShortened) {
    auto driver = choosePortDriver({std::string(100 * 1024, 'v'), std::nullopt, std::nullopt},
                                   PRIMARY_BASE_PORT, CardChooser::user);
    EXPECT_EQ(driver->openPortDriver(PRIMARY_BASE_PORT),
              "KXTUNE_CARD is \"" + std::string(60, 'v') +
                  "...\" (102400 characters), which names no card. Valid values are hardware or "
                  "virtual.");
}

TEST(PortBackends, AnUnknownCardOrABadStationListIsReportedByTheOpen) {
    const struct {
        PortEnvironment environment;
        const char* problem;
    } cases[] = {
        {{"Virtual", std::nullopt, std::nullopt},
         "KXTUNE_CARD is \"Virtual\", which names no card. Valid values are hardware or virtual."},
        {{"virtual", "88.1 9x.5", std::nullopt},
         "KXTUNE_VIRTUAL_STATIONS: \"9x.5\" is not a station"},
    };
    for (const auto& c : cases) {
        auto driver = choosePortDriver(c.environment, PRIMARY_BASE_PORT, CardChooser::user);
        RadioCard card(*driver);
        // Searching backwards from position 0 can match only there, so this compares the start of
        // the message and lets more text follow.
        EXPECT_EQ(card.openCard(PRIMARY_BASE_PORT).rfind(c.problem, 0), 0u);
        // 88.1 is a good entry in the second case, yet nothing is heard: one bad entry discards
        // the whole list.
        card.tuneTo(8810);
        EXPECT_EQ(card.readStatus(), 0xFF);
    }
}

TEST(PortBackends, TraceWrapsWhicheverBackendIsChosen) {
    TemporaryDirectory folder;
    std::string path = (folder.path() / "trace").string();
    auto driver = choosePortDriver({"virtual", "", path}, PRIMARY_BASE_PORT, CardChooser::user);
    RadioCard card(*driver);
    EXPECT_EQ(card.openCard(PRIMARY_BASE_PORT), "");
    card.readStatus();
    card.closeCard();
    // The card is closed before its driver goes, and the driver goes before the trace is read
    // back.
    driver.reset();
    std::ifstream file(path);
    std::string first, second;
    std::getline(file, first);
    std::getline(file, second);
    EXPECT_EQ(first, "w 0x350 0x04");
    EXPECT_EQ(second, "r 0x350 0xff");
}

}  // namespace
