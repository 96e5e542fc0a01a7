#include <gtest/gtest.h>
#include <SoapySDR/Device.hpp>
#include <SoapySDR/Formats.hpp>

#include <complex>
#include <cstdlib>
#include <vector>

// The tests' stick as other SoapySDR programs drive it: gqrx, through gr-osmosdr, sets the rate
// only once the stream is set up, and changes it while it streams.
TEST(TestStick, DeliversAtARateSetAfterTheStreamIsSetUpAndAtEachNewOne) {
    setenv("SOAPY_SDR_PLUGIN_PATH", KXTUNE_TEST_SOAPY_MODULE_DIR, 1);
    setenv("SOAPY_SDR_ROOT", "/nonexistent", 1);
    SoapySDR::Device* device = SoapySDR::Device::make("driver=kxtune_test");
    ASSERT_NE(device, nullptr);
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32);
    std::vector<std::complex<float>> samples(4096);
    void* buffers[] = {samples.data()};
    int flags = 0;
    long long time = 0;
    for (double rate : {1.024e6, 2.4e6}) {
        device->setSampleRate(SOAPY_SDR_RX, 0, rate);
        if (rate == 1.024e6) {
            device->activateStream(stream);
        }
        EXPECT_EQ(device->readStream(stream, buffers, samples.size(), flags, time, 100000),
                  static_cast<int>(samples.size()))
            << rate;
    }
    device->deactivateStream(stream);
    device->closeStream(stream);
    SoapySDR::Device::unmake(device);
    unsetenv("SOAPY_SDR_ROOT");
}
