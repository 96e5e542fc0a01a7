#include "tools/kxtunectl/command_line.h"

#include <charconv>
#include <map>

#include "receiver/band.h"
#include "ui/frequency_text.h"

const char USAGE[] = R"(Usage: kxtunectl [--pid PID] COMMAND

Controls the running kxtune tuner.

Commands:
  status [--json]   what the tuner is tuned to and shows
  tune FREQUENCY    tune as if typed into the frequency field: 87.50 to 107.90 MHz, as 99.1
  up, down          the next channel above or below
  fine up|down      50 kHz up or down
  scan up|down      step through the channels until a station is heard
  preset N          recall preset N (1-12, or A, B, C as on the buttons)
  store N           store the current frequency in preset N
  volume LEVEL      set the volume, 0 (silent) to 3
  mute, unmute      silence the sound and bring it back, where the receiver can
  watch [--json]    print each change until interrupted
  receivers         list the receivers the window's receiver menu offers
  help, --help      this text

Options:
  --pid PID         the kxtune with this process id, when several run

Exit status: 0 done, 1 kxtune refused, 2 wrong command line (or several kxtune and no
--pid), 3 kxtune is not running.
)";

namespace {

ParsedCommandLine problem(std::string text) {
    return {{}, std::move(text)};
}

bool number(const std::string& word, std::uint32_t& value) {
    const char* end = word.data() + word.size();
    auto [last, error] = std::from_chars(word.data(), end, value);
    return !word.empty() && error == std::errc() && last == end;
}

// 1-12, or the button labels A, B and C for 10-12.
bool presetNumber(const std::string& word, std::uint32_t& value) {
    static const std::map<std::string, std::uint32_t> letters = {{"A", 10}, {"a", 10}, {"B", 11},
                                                                 {"b", 11}, {"C", 12}, {"c", 12}};
    if (auto letter = letters.find(word); letter != letters.end()) {
        value = letter->second;
        return true;
    }
    return number(word, value) && value >= 1 && value <= 12;
}

ParsedCommandLine just(Request::Kind kind) {
    ParsedCommandLine parsed;
    parsed.request.kind = kind;
    return parsed;
}

ParsedCommandLine call(std::string method) {
    ParsedCommandLine parsed = just(Request::Kind::Call);
    parsed.request.method = std::move(method);
    return parsed;
}

template <typename Argument>
ParsedCommandLine call(std::string method, Argument argument) {
    ParsedCommandLine parsed = call(std::move(method));
    parsed.request.argument = std::move(argument);
    return parsed;
}

ParsedCommandLine direction(const std::vector<std::string>& rest, const std::string& command,
                            const char* up, const char* down) {
    if (rest.size() == 1 && (rest[0] == "up" || rest[0] == "down")) {
        return call(rest[0] == "up" ? up : down);
    }
    return problem(command + " takes up or down");
}

ParsedCommandLine command(const std::string& name, const std::vector<std::string>& rest) {
    auto noArguments = [&](ParsedCommandLine parsed) {
        return rest.empty() ? parsed : problem(name + " takes no argument");
    };
    auto jsonOption = [&](Request::Kind kind) {
        ParsedCommandLine parsed = just(kind);
        if (rest.size() == 1 && rest[0] == "--json") {
            parsed.request.json = true;
        } else if (!rest.empty()) {
            return problem(name + " takes only --json");
        }
        return parsed;
    };
    auto oneArgument = [&]() -> const std::string* {
        return rest.size() == 1 ? &rest[0] : nullptr;
    };

    if (name == "help" || name == "--help" || name == "-h") {
        return noArguments(just(Request::Kind::Help));
    }
    if (name == "status") {
        return jsonOption(Request::Kind::Status);
    }
    if (name == "watch") {
        return jsonOption(Request::Kind::Watch);
    }
    if (name == "up" || name == "down") {
        return noArguments(call(name == "up" ? "StationUp" : "StationDown"));
    }
    if (name == "fine") {
        return direction(rest, name, "FineUp", "FineDown");
    }
    if (name == "scan") {
        return direction(rest, name, "ScanUp", "ScanDown");
    }
    if (name == "mute" || name == "unmute") {
        return noArguments(call("SetMuted", name == "mute"));
    }
    if (name == "receivers") {
        return noArguments(just(Request::Kind::Receivers));
    }
    if (name == "tune") {
        const std::string* text = oneArgument();
        if (!text) {
            return problem("tune takes one frequency, such as 99.1");
        }
        if (!inBand(parseFrequencyText(text->c_str()))) {
            return problem("'" + *text +
                           "' is not a frequency kxtune tunes: 87.50 to 107.90 MHz, such as 99.1");
        }
        return call("EnterFrequency", *text);
    }
    if (name == "preset" || name == "store") {
        const std::string* word = oneArgument();
        std::uint32_t preset = 0;
        if (!word || !presetNumber(*word, preset)) {
            return problem(name + " takes a preset: 1 to 12, or A, B, C");
        }
        return call(name == "preset" ? "RecallPreset" : "StorePreset", preset);
    }
    if (name == "volume") {
        const std::string* word = oneArgument();
        std::uint32_t level = 0;
        if (!word || !number(*word, level) || level > 3) {
            return problem("volume takes a level: 0 (silent), 1, 2 or 3");
        }
        return call("SetVolume", level);
    }
    return problem("unknown command '" + name + "'");
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words) {
    std::size_t next = 0;
    std::uint32_t pid = 0;
    if (next < words.size() && words[next] == "--pid") {
        if (next + 1 >= words.size() || !number(words[next + 1], pid) || pid == 0) {
            return problem("--pid takes a process id");
        }
        next += 2;
    }
    if (next >= words.size()) {
        return problem("no command given");
    }
    ParsedCommandLine parsed =
        command(words[next], std::vector<std::string>(words.begin() + next + 1, words.end()));
    parsed.request.pid = pid;
    return parsed;
}
