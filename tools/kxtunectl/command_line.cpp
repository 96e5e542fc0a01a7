/*
 * Turns the words of the command line into one request or one problem text, without talking to the
 * tuner. It works in two passes: options() lets Qt parse what stands before the command and stops
 * at the first other word, then command() takes that word and the rest and picks the request. Both
 * passes return a ParsedCommandLine, in which a non-empty problem marks failure.
 * parseCommandLine() joins them, since the second pass starts from a fresh request and knows
 * nothing of the process id and time-out read in the first.
 */
#include "tools/kxtunectl/command_line.h"

#include <QCommandLineParser>

#include <charconv>
#include <cmath>
#include <map>

#include "receiver/band.h"
#include "receiver/quoted_text.h"
#include "ui/frequency_text.h"
#include "receiver/recording.h"
#include "ui/recording_timer.h"

// The limits and words named here are written out by hand, so a change to command(), options() or
// the default time-outs has to be carried over into this text.
const char USAGE[] = R"(Usage: kxtunectl [OPTION...] COMMAND

Controls the running kxtune tuner.

Commands:
  status [--json]   what the tuner is tuned to and shows
  tune FREQUENCY    tune as if typed into the frequency field, as 99.1 (87.50 to 107.90 MHz on most receivers)
  up, down          the next channel above or below
  fine up|down      50 kHz up or down
  scan up|down      step through the channels until a station is heard
  survey [--json]   list every station of the band, as the window's "Find stations" does
  preset N          recall preset N (1-12, or A, B, C as on the buttons)
  store N           store the current frequency in preset N
  volume LEVEL      set the volume, 0 (silent) to 3
  mute, unmute      silence the sound and bring it back, where the receiver can
  watch [--json]    print each change until interrupted
  receivers         list the receivers the window's receiver menu offers
  receiver [CHOICE] the same list, or switch to the receiver listed as CHOICE
  sound on|off      play the radio's own sound device, or not
  deemphasis [50|75] the de-emphasis in microseconds, or set it, where the receiver can
  mono [on|off]     whether the sound plays in mono, or set it, where the receiver can
  record start [--format flac|opus|wav]
                    record what is heard (FLAC unless told) into the music folder
  record stop       end the recording and print where it is kept
  record --at HH:MM --for DURATION [--preset N | --frequency F]
                    record at the next HH:MM for DURATION (90m, 1h30m, 1:30),
                    the preset or frequency, else the frequency tuned now
  pause             pause live radio, keeping the programme where kxtune plays
                    the sound (elsewhere mute)
  play              play on from where it paused (or unmute)
  live              back to live after a pause
  help, --help      this text

Options:
  --pid PID         the kxtune with this process id, when several run
  --timeout SECONDS how long to wait for kxtune's answer (5, or 60 for a scan and
                    600 for a survey, unless given)
  --version         kxtunectl's version

Exit status: 0 done, 1 kxtune refused, 2 wrong command line (or several kxtune and no
--pid), 3 kxtune is not running, 4 kxtune does not answer, 5 the output could not be written.
)";

namespace {

// Beyond a day the milliseconds would not fit the bus library's time-out.
constexpr double LONGEST_TIMEOUT_S = 24 * 60 * 60;

// A non-empty text is what marks the parse as failed; the request beside it keeps its defaults.
ParsedCommandLine problem(std::string text) {
    return {{}, std::move(text)};
}

// Accepts a word only when all of it is decimal digits that fit 32 bits: "12" gives 12, while "",
// "-1", "+5", "12x" and "4294967296" are refused. A refused word can still have changed the value,
// as "12x" leaves 12 in it, so callers must go by the result.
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
    // Refusing 0 leaves that value free to mean "no preset given" in timedRecording().
    return number(word, value) && value >= 1 && value <= 12;
}

// The base of every request: only the kind is set, and the caller fills in what that kind needs.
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

// The argument goes into the request with the type deduced at the call. That is why callers spell
// out std::string or std::uint32_t where a bare literal would deduce something else.
template <typename Argument>
ParsedCommandLine call(std::string method, Argument argument) {
    ParsedCommandLine parsed = call(std::move(method));
    parsed.request.argument = std::move(argument);
    return parsed;
}

// A command taking one of two words, each with the call it makes.
template <typename Pick>
ParsedCommandLine either(const std::vector<std::string>& rest, const std::string& command,
                         const char* first, const char* second, Pick pick) {
    // The pick runs only for one of the two words and learns which by a bool, true for the first.
    // Case counts, so "On" is refused where "on" is taken.
    if (rest.size() == 1 && (rest[0] == first || rest[0] == second)) {
        return pick(rest[0] == first);
    }
    return problem(command + " takes " + first + " or " + second);
}

// The frequency in kHz, by the rules of the frequency field; 0 when it names none.
std::uint32_t frequencyKhz(const std::string& text) {
    // A Frequency counts in steps of 10 kHz, so 99.1 MHz is 9910 and comes out as 99100 kHz.
    Frequency f = parseFrequencyText(text.c_str());
    return f < LOWEST_FM_FREQUENCY || f > HIGHEST_FINE_FREQUENCY ? 0 : f * 10;
}

ParsedCommandLine timedRecording(const std::vector<std::string>& rest) {
    TimerArguments timer;
    // Options are read in pairs, in any order: for "--at 07:30 --for 90m" the loop sees --at at
    // index 0 and --for at index 2. An option left without its value gets an empty one. When an
    // option is repeated, the last one counts.
    for (std::size_t i = 0; i < rest.size(); i += 2) {
        const std::string& option = rest[i];
        const std::string value = i + 1 < rest.size() ? rest[i + 1] : std::string();
        if (option == "--at" && minuteOfDay(value)) {
            timer.at = value;
        } else if (option == "--for" && durationSeconds(value)) {
            // Parsed a second time for its value, as the condition above only tests that there is
            // one.
            timer.seconds = *durationSeconds(value);
        } else if (option == "--preset" && presetNumber(value, timer.preset)) {
        } else if (option == "--frequency" && (timer.frequencyKhz = frequencyKhz(value)) != 0) {
        } else {
            return problem("record takes --at HH:MM --for DURATION (such as 90m, 1h30m or 1:30), "
                           "and --preset N or --frequency F");
        }
    }
    // Zero stands for "not given" in the seconds, the preset and the frequency. Leaving out both
    // preset and frequency is allowed; giving both is not, since they would name two stations.
    if (timer.at.empty() || timer.seconds == 0 || (timer.preset != 0 && timer.frequencyKhz != 0)) {
        return problem("record takes --at HH:MM and --for DURATION, and at most one of --preset "
                       "and --frequency");
    }
    return call("AddRecordingTimer", timer);
}

ParsedCommandLine recording(const std::vector<std::string>& rest) {
    if (rest.size() == 1 && rest[0] == "stop") {
        return call("StopRecording");
    }
    if (!rest.empty() && rest[0] == "start") {
        RecordingFormat format;
        if (rest.size() == 1) {
            return call("StartRecording", std::string());
        }
        // The parsed format serves only to check the word; the request carries the word itself.
        if (rest.size() == 3 && rest[1] == "--format" && recordingFormatNamed(rest[2], format)) {
            return call("StartRecording", rest[2]);
        }
        return problem("record start takes --format flac, opus or wav");
    }
    // A leading option instead of start or stop means a timed recording, so all the words are
    // passed on, including this first one.
    if (!rest.empty() && rest[0].starts_with("--")) {
        return timedRecording(rest);
    }
    return problem("record takes start, stop, or --at HH:MM --for DURATION");
}

ParsedCommandLine command(const std::string& name, const std::vector<std::string>& rest) {
    // The request is built before the check and dropped if any word is left over, so "mute now"
    // becomes a problem and not a call.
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
    // Null unless exactly one word follows the command, so callers must test it before use. The
    // pointer leads into rest and is good only as long as rest is.
    auto oneArgument = [&]() -> const std::string* {
        return rest.size() == 1 ? &rest[0] : nullptr;
    };
    auto upOrDown = [&](const char* up, const char* down) {
        return either(rest, name, "up", "down", [&](bool isUp) { return call(isUp ? up : down); });
    };

    if (name == "help") {
        return noArguments(just(Request::Kind::Help));
    }
    if (name == "status") {
        return jsonOption(Request::Kind::Status);
    }
    if (name == "watch") {
        return jsonOption(Request::Kind::Watch);
    }
    if (name == "survey") {
        return jsonOption(Request::Kind::Survey);
    }
    if (name == "up" || name == "down") {
        return noArguments(call(name == "up" ? "StationUp" : "StationDown"));
    }
    if (name == "fine") {
        return upOrDown("FineUp", "FineDown");
    }
    if (name == "scan") {
        return upOrDown("ScanUp", "ScanDown");
    }
    if (name == "mute" || name == "unmute") {
        return noArguments(call("SetMuted", name == "mute"));
    }
    if (name == "pause" || name == "play" || name == "live") {
        return noArguments(call(name == "pause" ? "Pause" : name == "play" ? "Play" : "Live"));
    }
    // A bare "receiver" lists like "receivers", so the branch below always has at least one word
    // to look at.
    if (name == "receivers" || (name == "receiver" && rest.empty())) {
        return noArguments(just(Request::Kind::Receivers));
    }
    if (name == "receiver") {
        const std::string* choice = oneArgument();
        return choice ? call("ChooseReceiver", *choice)
                      : problem("receiver takes one choice, as `kxtunectl receivers` lists them");
    }
    if (name == "sound") {
        return either(rest, name, "on", "off", [](bool on) { return call("PlaySound", on); });
    }
    // Without a word these two ask for the present setting. The method field then holds the name
    // of the setting to read, not of a method to call.
    if ((name == "deemphasis" || name == "mono") && rest.empty()) {
        ParsedCommandLine parsed = just(Request::Kind::Setting);
        parsed.request.method = name == "mono" ? "ForcedMono" : "Deemphasis";
        return parsed;
    }
    if (name == "deemphasis") {
        // The braces make the argument a std::uint32_t, so the number is sent and not the bool
        // that chose it.
        return either(rest, name, "50", "75",
                      [](bool fifty) { return call("SetDeemphasis", std::uint32_t{fifty ? 50u : 75u}); });
    }
    if (name == "mono") {
        return either(rest, name, "on", "off", [](bool on) { return call("SetForcedMono", on); });
    }
    if (name == "record") {
        return recording(rest);
    }
    if (name == "tune") {
        const std::string* text = oneArgument();
        if (!text) {
            return problem("tune takes one frequency, such as 99.1");
        }
        // Which part of the FM band is tuned depends on the receiver, which says so itself.
        Frequency f = parseFrequencyText(text->c_str());
        // The limits only turn away what no receiver could tune. The text goes on as typed, not as
        // the number parsed here.
        if (f < LOWEST_FM_FREQUENCY || f > HIGHEST_FINE_FREQUENCY) {
            return problem(quoted(*text) +
                           " is not a frequency kxtune tunes: 65.80 to 108.00 MHz at most, such "
                           "as 99.1");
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
        // No lower limit is needed: the level is unsigned, and number() already refuses "-1".
        if (!word || !number(*word, level) || level > 3) {
            return problem("volume takes a level: 0 (silent), 1, 2 or 3");
        }
        return call("SetVolume", level);
    }
    return problem("unknown command " + quoted(name));
}

// The options before the command; its own words are left to it.
ParsedCommandLine options(QCommandLineParser& parser, const QStringList& arguments) {
    QCommandLineOption pid(QStringLiteral("pid"), {}, QStringLiteral("PID"));
    QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("SECONDS"));
    QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({pid, timeout, help, version});
    // Without this mode Qt would take the --json of "status --json" for an option of its own and
    // fail on it as unknown. So --pid and --timeout count only before the command.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments)) {
        return problem(parser.errorText().toStdString());
    }
    ParsedCommandLine parsed;
    if (parser.isSet(pid)) {
        if (!number(parser.value(pid).toStdString(), parsed.request.pid) ||
            parsed.request.pid == 0) {
            return problem("--pid takes a process id");
        }
    }
    if (parser.isSet(timeout)) {
        bool isNumber = false;
        double seconds = parser.value(timeout).toDouble(&isNumber);
        if (!isNumber || !(seconds > 0 && seconds <= LONGEST_TIMEOUT_S)) {
            return problem("--timeout takes a number of seconds, such as 5 or 0.5");
        }
        // Rounding could give 0 for a tiny time, as 0.0001 s is 0.1 ms, so at least 1 ms is kept.
        // The longest, 86400 s, is 86400000 ms and fits an int.
        parsed.request.timeoutMs = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        // Help wins when both are given.
        parsed.request.kind = parser.isSet(help) ? Request::Kind::Help : Request::Kind::Version;
        return parser.positionalArguments().isEmpty()
                   ? parsed
                   : problem(parser.isSet(help) ? "--help takes no command"
                                                : "--version takes no command");
    }
    if (parser.positionalArguments().isEmpty()) {
        return problem("no command given");
    }
    return parsed;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words) {
    // Qt skips the first entry as the program's name, so one is put in front; without it the first
    // real word would be lost.
    QStringList arguments{QStringLiteral("kxtunectl")};
    for (const std::string& word : words) {
        arguments.append(QString::fromLocal8Bit(word));
    }
    QCommandLineParser parser;
    ParsedCommandLine parsed = options(parser, arguments);
    // Without a command there is a problem, or --help or --version.
    if (!parsed.problem.empty() || parser.positionalArguments().isEmpty()) {
        return parsed;
    }
    std::vector<std::string> rest;
    for (const QString& word : parser.positionalArguments()) {
        rest.push_back(word.toLocal8Bit().toStdString());
    }
    // The list is not empty here, as the return above covers that case, so front() and begin() + 1
    // are valid.
    ParsedCommandLine commanded = command(rest.front(), {rest.begin() + 1, rest.end()});
    // command() knows only its own words, so what options() read has to be copied over. This must
    // come before the longer defaults below, or it would overwrite them.
    commanded.request.pid = parsed.request.pid;
    commanded.request.timeoutMs = parsed.request.timeoutMs;
    // Only a time-out that was not given is lengthened: "--timeout 5 scan" keeps its 5000 ms.
    if (!parser.isSet(QStringLiteral("timeout")) && rest.front() == "scan") {
        commanded.request.timeoutMs = DEFAULT_SCAN_TIMEOUT_MS;
    }
    if (!parser.isSet(QStringLiteral("timeout")) && rest.front() == "survey") {
        commanded.request.timeoutMs = DEFAULT_SURVEY_TIMEOUT_MS;
    }
    return commanded;
}
