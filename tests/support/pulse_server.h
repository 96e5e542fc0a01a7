#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temporary_directory.h"
#include "support/tone_analysis.h"

// A private PulseAudio server with null sinks, on its own socket, for as long as the object lives.
// It becomes this process's sound server (PULSE_SERVER), so the code under test and the pactl and
// parec commands below all talk to it and to nothing else on the machine.
class PulseServer {
public:
    static constexpr unsigned RATE = 48000;

    explicit PulseServer(const std::vector<std::string>& sinks = {"kxtune_test"}) {
        std::string runtime = (directory_.path() / "runtime").string();
        std::filesystem::create_directory(runtime);
        socket_ = (directory_.path() / "native").string();
        setenv("HOME", directory_.path().c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        command_ = {"pulseaudio",         "-n",
                    "--daemonize=no",     "--exit-idle-time=-1",
                    "--use-pid-file=no",  "--disable-shm=yes",
                    "--log-target=stderr"};
        for (const std::string& sink : sinks) {
            command_.push_back("-L");
            command_.push_back("module-null-sink sink_name=" + sink +
                               " rate=" + std::to_string(RATE));
        }
        command_.push_back("-L");
        command_.push_back("module-native-protocol-unix auth-anonymous=1 socket=" + socket_);
        start();
    }
    ~PulseServer() { stop(); }

    // Starts the server (again, after stop() or kill()) as it was first, and waits until it
    // answers.
    void start() {
        server_ = std::make_unique<ChildProcess>(command_);
        for (int attempt = 0; attempt < 200 && !ready(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    // The server answers requests.
    bool ready() const { return std::system("pactl info >/dev/null 2>&1") == 0; }
    // Ends the server, as when the sound system goes away under a running program.
    void stop() { server_.reset(); }
    // Ends the server at once, with no goodbye to its clients, as a crash does.
    void kill() {
        if (server_) {
            server_->stop(SIGKILL);
        }
        server_.reset();
    }

    // The output of a pactl command, such as "list short sink-inputs".
    std::string pactl(const std::string& arguments) const {
        std::string result;
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r"), pclose);
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
            result += buffer;
        }
        return result;
    }

    const std::filesystem::path& directory() const { return directory_.path(); }

private:
    TemporaryDirectory directory_;
    std::string socket_;
    std::vector<std::string> command_;
    std::unique_ptr<ChildProcess> server_;
};

// Records what a sink plays, from its monitor, as interleaved stereo float samples at
// PulseServer::RATE, from construction on.
class SinkRecording {
public:
    SinkRecording(const PulseServer& server, const std::string& sink = "kxtune_test")
        : file_((server.directory() / ("recording-" + std::to_string(++count_))).string()),
          recorder_({"parec", "--device=" + sink + ".monitor", "--format=float32le",
                     "--rate=" + std::to_string(PulseServer::RATE), "--channels=2",
                     "--latency-msec=100", "--raw"},
                    file_) {
        // The recording begins when the server lists it, not when parec starts.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (!server.pactl("list short source-outputs").empty()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    // Waits until at least `seconds` of sound are recorded (the server hands a monitor's sound
    // over in blocks, so it lags behind), for at most twice that plus ten seconds, then stops the
    // recording and returns all of it.
    std::vector<float> samples(double seconds) {
        auto wanted = static_cast<std::uintmax_t>(seconds * PulseServer::RATE * 2 * sizeof(float));
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(2000 * seconds) + 10000);
        std::error_code ignored;
        while (std::filesystem::file_size(file_, ignored) < wanted &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        recorder_.stop(SIGINT);
        return soFar();
    }

    // What is recorded until now, while the recording goes on.
    std::vector<float> soFar() const {
        std::ifstream in(file_, std::ios::binary);
        std::vector<float> result;
        float sample;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
            result.push_back(sample);
        }
        return result;
    }

private:
    static inline int count_ = 0;
    std::string file_;
    ChildProcess recorder_;
};

// The amplitude of a `hz` tone on the left of what `sink` plays over the next few seconds, from
// where its sound begins: 0 when it never does.
inline double toneHeard(const PulseServer& server, double hz,
                        const std::string& sink = "kxtune_test") {
    SinkRecording recording(server, sink);
    std::vector<float> left = channelOf(recording.samples(3.0), 0);
    std::size_t start = soundStart(left) + PulseServer::RATE / 20;
    if (start + PulseServer::RATE / 5 > left.size()) {
        return 0;
    }
    return fitTone(std::span(left).subspan(start, PulseServer::RATE / 5), hz, PulseServer::RATE)
        .amplitude;
}
