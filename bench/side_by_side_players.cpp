/*
 * Launches the two radio programs and gathers what they show or log for error messages.
 * startKxtune hands over its setup through the environment and returns at once, while startGqrx
 * writes a settings file, waits until the remote control accepts a connection and then sends the
 * tuning commands over it. Neither clears `why`, so the caller passes it in empty and reads a
 * failure from its text.
 */
#include "side_by_side_players.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <thread>

#include "gqrx_remote.h"
#include "stop_request.h"

namespace {

constexpr auto START_TIMEOUT = std::chrono::seconds(30);
constexpr auto POLL = std::chrono::milliseconds(200);
constexpr std::size_t LOG_LINES = 6;

// gqrx's own settings file: without one it asks for a device first, and with "crashed" left true
// it asks whether to start afresh, so both are given.
void writeGqrxConfig(const std::filesystem::path& file, const StickSetup& stick, int port) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    // The casts keep the numbers in plain digits: a double of 99100000 would be streamed as
    // 9.91e+07. Fractions of a hertz are cut off.
    out << "[General]\nconfigversion=3\ncrashed=false\n\n"
        << "[input]\ndevice=\"soapy=0," << stick.soapyArguments << "\"\n"
        << "sample_rate=" << static_cast<long>(stick.sampleRate) << "\n"
        << "frequency=" << static_cast<long>(stick.stationHz) << "\nignore_limits=true\n\n"
        << "[receiver]\ndemod=WFM (stereo)\noffset=0\nsql_level=-150\n\n"
        << "[output]\ndevice=" << stick.sink << "\n\n"
        << "[remote_control]\nenabled=true\nport=" << port << "\nallowed_hosts=127.0.0.1\n";
}

// A command that cannot be run gives an empty string, and its exit status is dropped. Lines longer
// than the buffer arrive in pieces and are put together again.
std::string outputOf(const std::string& command) {
    std::string result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        result += buffer;
    }
    return result;
}

// Counts only lines that end in a newline and skips empty ones: "a\n\nb\n" with " | " gives "a |
// b".
std::string joined(const std::string& lines, const std::string& separator) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end > start) {
            result += (result.empty() ? "" : separator) + lines.substr(start, end - start);
        }
    }
    return result;
}

}  // namespace

std::unique_ptr<ProcessGroup> startKxtune(const std::string& binary, const StickSetup& stick,
                                          const std::filesystem::path& home, std::string& why) {
    // The program inherits this variable, so it has to be set before the group is made; it is
    // removed afterwards so that programs started later do not get it.
    setenv("KXTUNE_CARD", ("sdr:" + stick.soapyArguments).c_str(), 1);
    auto program = std::make_unique<ProcessGroup>(std::vector<std::string>{binary},
                                                  (home / "kxtune.log").string());
    unsetenv("KXTUNE_CARD");
    if (!program->started()) {
        why = "kxtune (" + binary + ") could not be started";
    }
    return program;
}

std::unique_ptr<ProcessGroup> startGqrx(const StickSetup& stick, const std::filesystem::path& home,
                                        std::string& why) {
    // Chosen before the settings are written, since gqrx must listen on the same port that is
    // polled below.
    int port = freePort();
    writeGqrxConfig(home / ".config" / "gqrx" / "default.conf", stick, port);
    auto program = std::make_unique<ProcessGroup>(std::vector<std::string>{"gqrx"},
                                                  (home / "gqrx.log").string());
    if (!program->started()) {
        why = "gqrx is not installed (Debian package gqrx-sdr)";
        return program;
    }
    auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
    std::unique_ptr<GqrxRemote> remote;
    // Each attempt makes a new connection, about 150 at most in 30 s; a stop request or the
    // program's end cuts the wait short.
    while (!stopRequested && program->running() && std::chrono::steady_clock::now() < deadline) {
        remote = std::make_unique<GqrxRemote>(port);
        if (remote->connected()) {
            break;
        }
        std::this_thread::sleep_for(POLL);
    }
    // `remote` is still null when the loop never ran.
    if (!remote || !remote->connected()) {
        // A question gqrx asks shows as a window of its own beside (or before) the main one.
        why = program->running()
                  ? "gqrx did not open its remote control within 30 s; it shows " + windowTitles()
                  : "gqrx " + program->ended() + " before it played";
        return program;
    }
    char frequency[32];
    std::snprintf(frequency, sizeof frequency, "F %.0f", stick.stationHz);
    // The first answer other than "RPRT 0" ends the sequence, so later commands are not sent.
    for (const std::string& command :
         {std::string(frequency), std::string("M WFM_ST"), std::string("U DSP 1")}) {
        if (std::string answer = remote->ask(command); answer != "RPRT 0") {
            why = "gqrx answered \"" + command + "\" with \"" + answer + "\" on its remote control";
            break;
        }
    }
    return program;
}

std::string windowTitles() {
    std::string titles =
        outputOf("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null");
    return "[" + joined(titles, "] [") + "]";
}

std::string endOfOutput(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            last.push_back(line);
        }
        // Holds no more than the last six non-empty lines, however long the log is.
        if (last.size() > LOG_LINES) {
            last.pop_front();
        }
    }
    std::string output;
    for (const std::string& line : last) {
        output += line + "\n";
    }
    return joined(output, " | ");
}
