// A V4L2 radio's tune and status tick on an emulated /dev/radio0 (requests per operation, counted
// by the emulated device, and time per operation), and a USB radio's sound from its capture to
// the default output (latency and CPU per minute), on a private PulseAudio server.
// Prints rows for bench/run-all: name, figure, reference, ratio, note, separated by tabs.
// Must run with libumockdev-preload.so in LD_PRELOAD.
//   radio_benchmark v4l2 | loopback [SECONDS]
#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "emulated_radio.h"
#include "process_cpu.h"
#include "v4l2/v4l2_radio.h"
#include "sound/radio_sound.h"
#include "support/pulse_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int OPERATIONS = 2000;

// Runs the operation OPERATIONS times and prints one row. The device's request counter is read
// just before and after the loop, so requests made earlier, by open() or a preparing tuneTo(), do
// not count. With 4000 requests in 2000 runs and 2 expected, the figure is 2.00 and the ratio
// 1.00.
template <typename Operation>
void row(const char* name, EmulatedRadio& device, int expected, Operation operation,
         const char* note) {
    int before = device.totalRequests();
    auto start = Clock::now();
    for (int i = 0; i < OPERATIONS; ++i) {
        operation(i);
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    double requests = static_cast<double>(device.totalRequests() - before) / OPERATIONS;
    std::printf("%s\t%.2f requests\t%d\t%.2f\t%s; %.0f us each through umockdev\n", name, requests,
                expected, requests / expected, note, us / OPERATIONS);
}

void v4l2() {
    // Declared before the radios, so that they are destroyed first, while the testbed still
    // exists.
    RadioTestbed testbed;
    EmulatedRadioSetup withRds;
    withRds.stations = {{8810, 0xffff, true, "KX ONE", "Morning news"},
                        {9150, 0x9000, false, "", ""}};
    EmulatedRadioSetup plain = withRds;
    plain.node = "radio1";
    plain.rds = false;
    EmulatedRadio& rdsDevice = testbed.add(withRds);
    EmulatedRadio& plainDevice = testbed.add(plain);
    V4l2Radio rdsRadio(rdsDevice.devicePath());
    V4l2Radio plainRadio(plainDevice.devicePath());
    rdsRadio.open();
    plainRadio.open();

    // Even runs tune to 9150 and odd ones to 8810, so no run asks for the station the run before
    // it chose.
    row(
        "tune: one VIDIOC_S_FREQUENCY", rdsDevice, 1,
        [&](int i) { rdsRadio.tuneTo(i % 2 ? 8810 : 9150); }, "alternating two stations");
    plainRadio.tuneTo(8810);
    row(
        "tick: no RDS", plainDevice, 1, [&](int) { plainRadio.readStatus(); },
        "one VIDIOC_G_TUNER");
    // This station has no name or text to send, unlike 8810 below, so the same call is measured
    // without and with blocks to read.
    rdsRadio.tuneTo(9150);
    row(
        "tick: RDS, nothing waiting", rdsDevice, 2, [&](int) { rdsRadio.readStatus(); },
        "VIDIOC_G_TUNER + read() that returns EAGAIN");
    rdsRadio.tuneTo(8810);
    row(
        "tick: RDS blocks waiting", rdsDevice, 2, [&](int) { rdsRadio.readStatus(); },
        "VIDIOC_G_TUNER + read() of up to 64 blocks");
}

// The sum of "Buffer Latency" and the device latency of the stream named `name` in a pactl
// listing, in microseconds; -1 when it is not there.
long streamLatency(const std::string& listing, const std::string& name) {
    std::istringstream blocks(listing);
    std::string line;
    long buffer = -1, device = -1, found = -1;
    while (std::getline(blocks, line)) {
        // A new stream begins: forgetting the figures keeps one stream's latency from being added
        // to another's.
        if (line.rfind("Sink Input #", 0) == 0 || line.rfind("Source Output #", 0) == 0) {
            buffer = device = -1;
        } else if (line.find("Buffer Latency:") != std::string::npos) {
            buffer = std::stol(line.substr(line.find(':') + 1));
        } else if (line.find("Sink Latency:") != std::string::npos ||
                   line.find("Source Latency:") != std::string::npos) {
            device = std::stol(line.substr(line.find(':') + 1));
        } else if (line.find("media.name = \"" + name + "\"") != std::string::npos) {
            // Relies on both latency lines coming before the properties in a stream's listing.
            // 20000 and 5000 give 25000; if several streams bear the name, the last one counts.
            found = buffer + device;
        }
    }
    return found;
}

int loopback(int seconds) {
    PulseServer server;
    if (!server.ready()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    server.pactl("load-module module-null-sink sink_name=radio_tone rate=48000");
    server.pactl("load-module module-sine sink=radio_tone frequency=1000");
    // The null sink's monitor, offered as a source with alsa.card=3, stands in for the radio's
    // capture, with the sine as its sound. The number has to agree with usbSoundCard below.
    server.pactl(
        "load-module module-remap-source master=radio_tone.monitor "
        "source_name=radio_capture source_properties=alsa.card=3");
    server.pactl("set-default-sink kxtune_test");
    RadioTestbed testbed;
    EmulatedRadioSetup setup;
    setup.usbSoundCard = 3;
    V4l2Radio radio(testbed.add(setup).devicePath());
    radio.open();
    std::string problem;
    // Declared last of the objects here, so the sound ends before the radio, the testbed and the
    // server go.
    std::unique_ptr<ReceiverSound> sound = playRadioSound(radio, problem);
    if (!sound) {
        std::fprintf(stderr, "no loopback: %s\n", problem.c_str());
        return 1;
    }
    // The cast is unchecked and needs playRadioSound() to have returned a RadioLoopback.
    const auto& loop = static_cast<const RadioLoopback&>(*sound);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the start's cushion

    // First the sound alone, for its CPU; then the latencies, asked of the server meanwhile.
    std::uint64_t underrunsBefore = loop.output().underruns();
    // The process's CPU time includes this thread, so the first half only sleeps; parsing the
    // pactl listings in the second half would otherwise be counted as the loopback's cost.
    double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds) / 2);
    double cpu = processCpuSeconds() - cpuBefore;
    auto end = Clock::now() + std::chrono::seconds(seconds) / 2;
    long worst = 0, total = 0, samples = 0;
    while (Clock::now() < end) {
        long capture = streamLatency(server.pactl("list source-outputs"), "USB radio sound");
        long output = streamLatency(server.pactl("list sink-inputs"), "USB radio");
        // Microseconds of sound waiting between the capture and output threads: 480 frames at
        // 48000 Hz are 10000. Multiplying first keeps the division from cutting off fractions of a
        // second, and max() prevents a division by a zero rate.
        long ring = static_cast<long>(loop.output().framesQueued() * 1'000'000 /
                                      std::max(1u, loop.output().sampleRate()));
        // A stream that is not listed yields a negative latency; such a round is left out rather
        // than pulling the mean down.
        if (capture >= 0 && output >= 0) {
            long sum = capture + ring + output;
            worst = std::max(worst, sum);
            total += sum;
            ++samples;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The total is in microseconds: 600000 over 10 samples gives 60.0 ms and a ratio of 0.40 to
    // the 150 ms reference. Without samples both figures are -1, which also avoids dividing by
    // zero.
    std::printf(
        "loopback latency, mean\t%.1f ms\t150 ms\t%.2f\tcapture + ring + output, %ld "
        "samples from the server's own figures\n",
        samples ? total / 1000.0 / samples : -1.0,
        samples ? total / 1000.0 / samples / 150.0 : -1.0, samples);
    std::printf("loopback latency, worst\t%.1f ms\t150 ms\t%.2f\t<= 1.00\n", worst / 1000.0,
                worst / 1000.0 / 150.0);
    // Scales the first half's CPU time to a minute: with 30 seconds asked for, 0.05 s used in 15 s
    // becomes 0.20 s.
    std::printf(
        "loopback CPU per minute\t%.2f s\t-\t-\tkxtune's capture and output threads "
        "over %d s; the sound server's own work not included\n",
        cpu / (seconds / 2.0) * 60.0, seconds / 2);
    // The counter was first read after the two seconds of start-up, so underruns from that time
    // are subtracted; both halves are covered.
    std::printf("loopback underruns\t%llu\t0\t-\tin steady state, over %d s\n",
                static_cast<unsigned long long>(loop.output().underruns() - underrunsBefore),
                seconds);
    return 0;
}

}  // namespace

// Status 2 means an unknown or absent section, 1 that the loopback could not be set up. The
// loopback lasts 30 seconds unless told otherwise, half for CPU and half for latency.
int main(int argc, char** argv) {
    std::string section = argc > 1 ? argv[1] : "";
    if (section == "v4l2") {
        v4l2();
        return 0;
    }
    if (section == "loopback") {
        return loopback(argc > 2 ? std::atoi(argv[2]) : 30);
    }
    std::fprintf(stderr, "usage: radio_benchmark v4l2 | loopback [SECONDS]\n");
    return 2;
}
