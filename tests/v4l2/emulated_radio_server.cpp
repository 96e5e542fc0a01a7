// An emulated radio device for tests of the real program: it prints the test bed's folder,
// which the program needs as UMOCKDEV_DIR (with libumockdev-preload.so in LD_PRELOAD), then
// answers one command per line on standard input until "quit" or the end of input:
//   unplug | replug            the device goes away or comes back
//   hold | release             tunes wait from now on until released, as on a slow USB radio
//   state                      prints "hertz=<tuned> volume=<0-15> muted=<0|1>
//                              requests=<ioctls and reads so far> reads=<reads so far>
//                              held=<tunes waiting>"
// Arguments: [--unit khz|low|hz] [--no-rds] [--sound-card N] [--card NAME] [--node radioN]
//            station... as MHz[/mono][/weak][/NAME[/TEXT]], e.g. 88.10/KX\ ONE/Morning\ news
#include <linux/videodev2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "emulated_radio.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

EmulatedStation station(const std::string& argument) {
    std::vector<std::string> parts = split(argument, '/');
    EmulatedStation station;
    station.frequency = static_cast<Frequency>(std::lround(std::stod(parts.at(0)) * 100));
    std::size_t next = 1;
    for (; next < parts.size(); ++next) {
        if (parts[next] == "mono") {
            station.stereo = false;
        } else if (parts[next] == "weak") {
            station.signal = 0x2000;
        } else {
            break;
        }
    }
    if (next < parts.size()) {
        station.name = parts[next++];
    }
    if (next < parts.size()) {
        station.text = parts[next];
    }
    return station;
}

}  // namespace

int main(int argc, char** argv) {
    EmulatedRadioSetup setup;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (argument == "--unit") {
            setup.tunerCapability = value == "low"  ? V4L2_TUNER_CAP_LOW
                                   : value == "hz" ? V4L2_TUNER_CAP_1HZ
                                                   : 0;
            ++i;
        } else if (argument == "--no-rds") {
            setup.rds = false;
        } else if (argument == "--sound-card") {
            setup.usbSoundCard = std::stoi(value);
            ++i;
        } else if (argument == "--card") {
            setup.card = value;
            ++i;
        } else if (argument == "--node") {
            setup.node = value;
            ++i;
        } else {
            setup.stations.push_back(station(argument));
        }
    }
    RadioTestbed testbed;
    EmulatedRadio& radio = testbed.add(setup);
    std::cout << testbed.root() << std::endl;
    for (std::string command; std::getline(std::cin, command) && command != "quit";) {
        if (command == "unplug") {
            radio.unplug();
        } else if (command == "replug") {
            radio.replug();
        } else if (command == "hold") {
            radio.holdTunes();
        } else if (command == "release") {
            radio.releaseTunes();
        } else if (command == "state") {
            std::cout << "hertz=" << radio.tunedHertz() << " volume=" << radio.volume()
                      << " muted=" << radio.muted() << " requests=" << radio.totalRequests()
                      << " reads=" << radio.reads() << " held=" << radio.tunesWaiting()
                      << std::endl;
            continue;
        }
        std::cout << "ok" << std::endl;
    }
    return 0;
}
