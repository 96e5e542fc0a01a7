#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Exit codes of kxtunectl.
inline constexpr int EXIT_REFUSED = 1;        // kxtune could not do what was asked
inline constexpr int EXIT_USAGE = 2;          // the command line is wrong
inline constexpr int EXIT_NOT_RUNNING = 3;    // no kxtune to ask (or no session bus)
inline constexpr int EXIT_NOT_ANSWERING = 4;  // kxtune runs but gave no answer in time
inline constexpr int EXIT_OUTPUT_FAILED = 5;  // what kxtunectl printed could not be written

inline constexpr int DEFAULT_TIMEOUT_MS = 5000;
// A scan round the whole band takes longer, and is answered only at its end.
inline constexpr int DEFAULT_SCAN_TIMEOUT_MS = 60000;
// A survey waits on every station of the band for its name.
inline constexpr int DEFAULT_SURVEY_TIMEOUT_MS = 600000;

// A timed recording's words: when, how long, and the station (a frequency or a preset).
struct TimerArguments {
    std::string at;
    std::uint32_t seconds = 0;
    std::uint32_t frequencyKhz = 0;
    std::uint32_t preset = 0;
    bool operator==(const TimerArguments&) const = default;
};

// What the command line asks for.
struct Request {
    enum class Kind { Help, Version, Status, Watch, Receivers, Call, Setting, Survey };
    Kind kind = Kind::Help;
    bool json = false;
    // Which running kxtune, by process id; 0 for the only one.
    std::uint32_t pid = 0;
    // How long each call waits for kxtune's answer.
    int timeoutMs = DEFAULT_TIMEOUT_MS;
    // For Call: a method of org.kxtune.Tuner1 and its argument, if any. For Setting: the
    // property to print.
    std::string method;
    std::variant<std::monostate, std::string, std::uint32_t, bool, TimerArguments> argument;
};

struct ParsedCommandLine {
    Request request;
    std::string problem;  // empty when the command line was understood
};

// Reads the words after the program's name. Options come before the command. Frequencies are
// checked by the rules of the window's frequency field, presets are 1-12 (or A, B, C, as on
// the buttons), volumes 0-3.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words);

extern const char USAGE[];
