#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Exit codes of kxtunectl.
inline constexpr int EXIT_REFUSED = 1;      // kxtune could not do what was asked
inline constexpr int EXIT_USAGE = 2;        // the command line is wrong
inline constexpr int EXIT_NOT_RUNNING = 3;  // no kxtune to ask (or no session bus)

// What the command line asks for.
struct Request {
    enum class Kind { Help, Status, Watch, Receivers, Call };
    Kind kind = Kind::Help;
    bool json = false;
    // Which running kxtune, by process id; 0 for the only one.
    std::uint32_t pid = 0;
    // For Call: a method of org.kxtune.Tuner1 and its one argument, if any.
    std::string method;
    std::variant<std::monostate, std::string, std::uint32_t, bool> argument;
};

struct ParsedCommandLine {
    Request request;
    std::string problem;  // empty when the command line was understood
};

// Reads the words after the program's name. Frequencies are checked by the rules of the
// window's frequency field, presets are 1-12 (or A, B, C, as on the buttons), volumes 0-3.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words);

extern const char USAGE[];
