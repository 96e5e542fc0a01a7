#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <SoapySDR/Modules.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/temporary_directory.h"

// A port no one listens on now.
inline int freePort() {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socket, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// SoapyRemote's client module, where SoapySDR installs its modules.
inline std::string remoteModule() {
    unsetenv("SOAPY_SDR_ROOT");
    for (const std::string& folder : SoapySDR::listSearchPaths()) {
        std::filesystem::path module = std::filesystem::path(folder) / "libremoteSupport.so";
        if (std::filesystem::exists(module)) {
            return module;
        }
    }
    return {};
}

// SoapySDRServer serving the test module's stick on 127.0.0.1, announced on a stand-in for the
// local network's mDNS, which this process then browses as its system bus's Avahi.
class RemoteStickServer {
public:
    explicit RemoteStickServer(const std::string& port)
        : process_({"env", "SOAPY_SDR_PLUGIN_PATH=" KXTUNE_TEST_SOAPY_MODULE_DIR,
                    KXTUNE_REMOTE_STICK_SERVER, port, (folder_.path() / "bus").string()}) {}

    // Waits for the stand-in's bus and makes it this process's system bus; false when it never
    // came.
    bool announcing() {
        std::filesystem::path bus = folder_.path() / "bus";
        for (int tries = 0; tries < 500 && !std::filesystem::exists(bus); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream file(bus);
        std::string address((std::istreambuf_iterator<char>(file)), {});
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        return !address.empty();
    }
    void stop() { process_.stop(); }

private:
    TemporaryDirectory folder_;
    ChildProcess process_;
};
