#include "sdr/soapy_arguments.h"

#include <gtest/gtest.h>

// A device's fields come back as they were, and none of them can add an argument: the menu's
// choice of a stick whose serial reads like markup still names that stick alone.
TEST(SoapyArguments, DeviceFieldsComeBackAsTheyWereAndAddNothing) {
    const struct {
        const char* serial;
        const char* text;
    } cases[] = {
        {"00000001", "driver=rtlsdr,serial=00000001"},
        {"1,driver=remote,remote=evil.example",
         "driver=rtlsdr,serial=1%2Cdriver%3Dremote%2Cremote%3Devil.example"},
        {" padded ", "driver=rtlsdr,serial=%20padded%20"},
        {"100%", "driver=rtlsdr,serial=100%25"},
        {"tab\there\n", "driver=rtlsdr,serial=tab%09here%0A"},
        {"", "driver=rtlsdr,serial="},
    };
    for (const auto& c : cases) {
        SoapySDR::Kwargs device{{"driver", "rtlsdr"}, {"serial", c.serial}};
        std::string text = soapyArgumentsText(device);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(soapyArgumentsFrom(text), device) << c.serial;
    }
}

TEST(SoapyArguments, TypedArgumentsMeanWhatSoapySdrMakesOfThem) {
    const struct {
        const char* text;
        SoapySDR::Kwargs arguments;
    } cases[] = {
        {"driver=rtlsdr", {{"driver", "rtlsdr"}}},
        {"driver=rtlsdr, serial=0001", {{"driver", "rtlsdr"}, {"serial", "0001"}}},
        {"serial=50%", {{"serial", "50%"}}},
        {"serial=%4", {{"serial", "%4"}}},
        {"serial=%zz", {{"serial", "%zz"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(soapyArgumentsFrom(c.text), c.arguments) << c.text;
    }
}
