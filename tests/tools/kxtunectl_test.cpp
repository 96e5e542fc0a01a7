/*
 * Checks the parts of kxtunectl that turn words into a request and answers into text, all without
 * a running tuner. The command line tests go through tables, one of accepted lines with the
 * request expected and one of refused lines with the start of the message. The report tests feed
 * hand-made properties and survey entries to the line form and to the JSON form, which differ on
 * purpose: lines are made for reading and escape control characters, while JSON keeps exact values
 * and marks unknown ones as null.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "tools/kxtunectl/command_line.h"
#include "tools/kxtunectl/status_report.h"
#include "tools/kxtunectl/survey_report.h"

namespace {

using Kind = Request::Kind;
using Argument = decltype(Request::argument);

// The words go in just as listed, with no program name before them, so an empty list stands for a
// call without arguments.
ParsedCommandLine parse(std::initializer_list<const char*> words) {
    return parseCommandLine(std::vector<std::string>(words.begin(), words.end()));
}

// Several spellings may lead to one request: "help", "--help" and "-h" do, and so do "receiver"
// without a choice and "receivers". Options for the program itself, such as --pid and --timeout,
// stand before the command, either as two words or joined with "=".
TEST(CommandLine, EachCommandBecomesItsRequest) {
    const struct {
        std::initializer_list<const char*> words;
        Kind kind;
        // Empty for the kinds that are not a plain Call.
        std::string method;
        // Compared with its type, so a preset must arrive as an unsigned number and mute as a
        // bool. Presets 10 to 12 are also written A to C in either case: "c" becomes 12u. A timer
        // holds the start as typed, the length in seconds, the frequency in kHz and the preset,
        // with 0 for what was not given. A bare length counts minutes, so "45" gives 2700, while
        // "1h30m" and "1:30" both give 5400.
        Argument argument;
        bool json;
        // 0 stands for no --pid given, which is why the other table refuses "--pid 0".
        std::uint32_t pid;
        // Rows that leave this out expect the general default. Scan and survey have defaults of
        // their own, but a --timeout given in seconds goes before them: "2" with scan becomes 2000
        // and "0.5" becomes 500.
        int timeoutMs = DEFAULT_TIMEOUT_MS;
    } cases[] = {
        {{"status"}, Kind::Status, "", {}, false, 0},
        {{"status", "--json"}, Kind::Status, "", {}, true, 0},
        {{"watch", "--json"}, Kind::Watch, "", {}, true, 0},
        {{"--help"}, Kind::Help, "", {}, false, 0},
        {{"help"}, Kind::Help, "", {}, false, 0},
        {{"tune", "99.1"}, Kind::Call, "EnterFrequency", std::string("99.1"), false, 0},
        {{"tune", "  87.5 MHz"}, Kind::Call, "EnterFrequency", std::string("  87.5 MHz"), false, 0},
        {{"tune", "107.9"}, Kind::Call, "EnterFrequency", std::string("107.9"), false, 0},
        // Beyond the card's band but within a Japanese or OIRT tuner's: the tuner decides.
        {{"tune", "80.0"}, Kind::Call, "EnterFrequency", std::string("80.0"), false, 0},
        {{"tune", "108.00"}, Kind::Call, "EnterFrequency", std::string("108.00"), false, 0},
        {{"up"}, Kind::Call, "StationUp", {}, false, 0},
        {{"down"}, Kind::Call, "StationDown", {}, false, 0},
        {{"fine", "up"}, Kind::Call, "FineUp", {}, false, 0},
        {{"fine", "down"}, Kind::Call, "FineDown", {}, false, 0},
        {{"scan", "down"}, Kind::Call, "ScanDown", {}, false, 0, DEFAULT_SCAN_TIMEOUT_MS},
        {{"preset", "1"}, Kind::Call, "RecallPreset", 1u, false, 0},
        {{"preset", "12"}, Kind::Call, "RecallPreset", 12u, false, 0},
        {{"preset", "A"}, Kind::Call, "RecallPreset", 10u, false, 0},
        {{"store", "c"}, Kind::Call, "StorePreset", 12u, false, 0},
        {{"volume", "0"}, Kind::Call, "SetVolume", 0u, false, 0},
        {{"volume", "3"}, Kind::Call, "SetVolume", 3u, false, 0},
        {{"mute"}, Kind::Call, "SetMuted", true, false, 0},
        {{"unmute"}, Kind::Call, "SetMuted", false, false, 0},
        {{"pause"}, Kind::Call, "Pause", {}, false, 0},
        {{"play"}, Kind::Call, "Play", {}, false, 0},
        {{"live"}, Kind::Call, "Live", {}, false, 0},
        {{"receivers"}, Kind::Receivers, "", {}, false, 0},
        {{"--pid", "4242", "up"}, Kind::Call, "StationUp", {}, false, 4242},
        {{"--pid=4242", "up"}, Kind::Call, "StationUp", {}, false, 4242},
        {{"scan", "up"}, Kind::Call, "ScanUp", {}, false, 0, DEFAULT_SCAN_TIMEOUT_MS},
        {{"--timeout", "2", "scan", "down"}, Kind::Call, "ScanDown", {}, false, 0, 2000},
        {{"--timeout", "0.5", "up"}, Kind::Call, "StationUp", {}, false, 0, 500},
        {{"--timeout=30", "--pid", "7", "status"}, Kind::Status, "", {}, false, 7, 30000},
        {{"--version"}, Kind::Version, "", {}, false, 0},
        {{"-h"}, Kind::Help, "", {}, false, 0},
        {{"receiver"}, Kind::Receivers, "", {}, false, 0},
        {{"survey"}, Kind::Survey, "", {}, false, 0, DEFAULT_SURVEY_TIMEOUT_MS},
        {{"survey", "--json"}, Kind::Survey, "", {}, true, 0, DEFAULT_SURVEY_TIMEOUT_MS},
        {{"--timeout", "20", "survey"}, Kind::Survey, "", {}, false, 0, 20000},
        {{"receiver", "v4l2:/dev/radio0"},
         Kind::Call,
         "ChooseReceiver",
         std::string("v4l2:/dev/radio0"),
         false,
         0},
        {{"sound", "on"}, Kind::Call, "PlaySound", true, false, 0},
        {{"sound", "off"}, Kind::Call, "PlaySound", false, false, 0},
        {{"record", "start"}, Kind::Call, "StartRecording", std::string(), false, 0},
        {{"record", "start", "--format", "opus"}, Kind::Call, "StartRecording", std::string("opus"), false, 0},
        {{"record", "stop"}, Kind::Call, "StopRecording", {}, false, 0},
        {{"record", "--at", "18:00", "--for", "1h30m", "--preset", "B"},
         Kind::Call, "AddRecordingTimer", TimerArguments{"18:00", 5400, 0, 11}, false, 0},
        {{"record", "--for", "45", "--frequency", "99.1", "--at", "7:05"},
         Kind::Call, "AddRecordingTimer", TimerArguments{"7:05", 2700, 99100, 0}, false, 0},
        {{"record", "--at", "00:00", "--for", "1:30"},
         Kind::Call, "AddRecordingTimer", TimerArguments{"00:00", 5400, 0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        ParsedCommandLine parsed = parse(c.words);
        // Only the first word, to label a failure. Reading it needs a list that is not empty,
        // which holds for each row here.
        std::string line = *c.words.begin();
        // An empty problem is what marks a line as accepted.
        EXPECT_EQ(parsed.problem, "") << line;
        EXPECT_EQ(parsed.request.kind, c.kind) << line;
        EXPECT_EQ(parsed.request.method, c.method) << line;
        EXPECT_EQ(parsed.request.argument, c.argument) << line;
        EXPECT_EQ(parsed.request.json, c.json) << line;
        EXPECT_EQ(parsed.request.pid, c.pid) << line;
        EXPECT_EQ(parsed.request.timeoutMs, c.timeoutMs) << line;
    }
}

// Covers wrong counts of words, values just outside a range, and text that is only partly a
// number, such as "1x". Some rows guard against traps of number parsing: 99999999999 does not fit
// in 32 bits, "nan" is false in every ordered comparison and so can slip through a range check,
// and 1e9 seconds would be 10^12 milliseconds, too many for a 32-bit int.
TEST(CommandLine, WrongWordsAreRefusedWithTheirReason) {
    const struct {
        std::initializer_list<const char*> words;
        // Only the beginning of the message, so most rows need not repeat the hint that follows.
        // The row with the escape character expects it spelled out as \x1B, so that an error
        // message cannot send control sequences to the terminal.
        const char* problem;
    } cases[] = {
        {{"tune", "108.1"}, "\"108.1\" is not a frequency kxtune tunes"},
        {{"tune", "108.01"}, "\"108.01\" is not a frequency"},
        {{"tune", "65.79"}, "\"65.79\" is not a frequency"},
        {{"tune", "99"}, "\"99\" is not a frequency"},
        {{"tune", "99,1"}, "\"99,1\" is not a frequency"},
        {{"tune", "9\x1b[2J"}, "\"9\\x1B[2J\" is not a frequency"},
        // After the command every word is the command's, even one that looks like an option.
        {{"tune", "--pid"}, "\"--pid\" is not a frequency"},
        {{"tune"}, "tune takes one frequency"},
        {{"tune", "99.1", "99.3"}, "tune takes one frequency"},
        {{"preset", "0"}, "preset takes a preset: 1 to 12"},
        {{"preset", "13"}, "preset takes a preset"},
        {{"preset", "D"}, "preset takes a preset"},
        {{"preset", "1x"}, "preset takes a preset"},
        {{"preset", "-1"}, "preset takes a preset"},
        {{"store"}, "store takes a preset"},
        {{"volume", "4"}, "volume takes a level"},
        {{"volume", "-1"}, "volume takes a level"},
        {{"volume", "99999999999"}, "volume takes a level"},
        {{"fine"}, "fine takes up or down"},
        {{"scan", "left"}, "scan takes up or down"},
        {{"up", "2"}, "up takes no argument"},
        {{"live", "now"}, "live takes no argument"},
        {{"status", "--yaml"}, "status takes only --json"},
        {{"survey", "now"}, "survey takes only --json"},
        {{"tuen", "99.1"}, "unknown command \"tuen\""},
        {{"receiver", "a", "b"}, "receiver takes one choice"},
        {{"sound", "loud"}, "sound takes on or off"},
        {{"sound"}, "sound takes on or off"},
        {{"record"}, "record takes start, stop, or --at HH:MM --for DURATION"},
        {{"record", "pause"}, "record takes start, stop"},
        {{"record", "start", "--format", "mp3"}, "record start takes --format flac, opus or wav"},
        {{"record", "start", "opus"}, "record start takes --format"},
        {{"record", "--at", "25:00", "--for", "1h"}, "record takes --at HH:MM --for DURATION"},
        {{"record", "--at", "18:00", "--for", "2d"}, "record takes --at HH:MM --for DURATION"},
        {{"record", "--at", "18:00"}, "record takes --at HH:MM and --for DURATION"},
        {{"record", "--at", "18:00", "--for", "1h", "--preset", "13"}, "record takes --at"},
        {{"record", "--at", "18:00", "--for", "1h", "--frequency", "120"}, "record takes --at"},
        {{"record", "--at", "18:00", "--for", "1h", "--preset", "1", "--frequency", "99.1"},
         "record takes --at HH:MM and --for DURATION, and at most one of --preset and --frequency"},
        {{}, "no command given"},
        {{"--bogus", "up"}, "Unknown option 'bogus'"},
        {{"--pid"}, "Missing value after '--pid'"},
        {{"--pid=", "up"}, "--pid takes a process id"},
        {{"--pid=-3", "up"}, "--pid takes a process id"},
        {{"--timeout", "0", "up"}, "--timeout takes a number of seconds"},
        {{"--timeout", "-1", "up"}, "--timeout takes a number of seconds"},
        {{"--timeout", "soon", "up"}, "--timeout takes a number of seconds"},
        {{"--timeout", "nan", "up"}, "--timeout takes a number of seconds"},
        {{"--timeout", "1e9", "up"}, "--timeout takes a number of seconds"},
        {{"--version", "up"}, "--version takes no command"},
        {{"--pid", "0", "up"}, "--pid takes a process id"},
        {{"--pid", "x", "up"}, "--pid takes a process id"},
        {{"--pid", "12"}, "no command given"},
    };
    for (const auto& c : cases) {
        ParsedCommandLine parsed = parse(c.words);
        // rfind with position 0 can match only at the very start: it gives 0 when the message
        // begins with the expected text and npos otherwise.
        EXPECT_EQ(parsed.problem.rfind(c.problem, 0), 0u)
            << (c.words.size() ? *c.words.begin() : "(nothing)") << ": " << parsed.problem;
    }
}

// A full set of properties as a tuner might report them. Frequencies are in kHz, and a preset's
// number is its place in the list counted from 1, with 0 for an empty one. BehindLive is in
// microseconds. SomethingNew is a name that the reports do not know and must leave out.
QVariantMap someProperties() {
    return {
        {"Receiver", QString("virtual")},
        {"Frequency", 99100u},
        {"StationName", QString("RADIO 1")},
        {"Signal", true},
        {"Stereo", false},
        {"Volume", 2u},
        {"Muted", false},
        {"Presets", QVariant::fromValue(QList<uint>{88100, 0, 107500, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"SetMode", true},
        {"Paused", true},
        {"BehindLive", qlonglong(12'345'678)},
        {"SomethingNew", 7}};
}

// A QVariantMap runs through its keys in alphabetical order, which would put BehindLive first, so
// the expected order has to come from the report itself. Only filled presets are listed, each
// under its number: 88100 in the first place becomes 1=88.10 and 107500 in the third becomes
// 3=107.50.
TEST(StatusReport, LinesComeInOneOrderWhateverTheMapHolds) {
    EXPECT_EQ(statusLines(someProperties()),
              (QStringList{"receiver: virtual", "frequency: 99.10 MHz", "station: RADIO 1",
                           "signal: yes", "stereo: no", "volume: 2", "muted: no",
                           "presets: 1=88.10 3=107.50", "set mode: on", "paused: yes",
                           "behind live: 12.3 s"}));
    // Properties that are not in the map get no line at all, while those that are there but empty
    // are said to be so: "-" for the name and "none" for twelve zeros.
    EXPECT_EQ(statusLines({{"StationName", QString()},
                           {"Presets", QVariant::fromValue(QList<uint>(12, 0))}}),
              (QStringList{"station: -", "presets: none"}));
    // The second decimal matters: 87510 kHz must not be rounded to 87.5.
    EXPECT_EQ(statusLines({{"Frequency", 87510u}}), QStringList{"frequency: 87.51 MHz"});
}

// The frequency comes twice, as text for showing and as a whole number of kHz for reckoning.
TEST(StatusReport, JsonNamesEveryValue) {
    QJsonObject json = statusJson(someProperties());
    EXPECT_EQ(json["frequency"].toString(), "99.10");
    EXPECT_EQ(json["frequency_khz"].toInteger(), 99100);
    EXPECT_EQ(json["station"].toString(), "RADIO 1");
    EXPECT_TRUE(json["signal"].toBool());
    EXPECT_FALSE(json["stereo"].toBool());
    EXPECT_EQ(json["volume"].toInteger(), 2);
    // Unlike the printed line, the array keeps its empty presets, so a place in it still tells the
    // preset's number.
    EXPECT_EQ(json["presets_khz"].toArray().size(), 12);
    // Index 2 is preset 3.
    EXPECT_EQ(json["presets_khz"].toArray()[2].toInteger(), 107500);
    EXPECT_TRUE(json["set_mode"].toBool());
    EXPECT_EQ(json["receiver"].toString(), "virtual");
    EXPECT_TRUE(json["paused"].toBool());
    // 12345678 microseconds with nothing rounded off, where the printed line says 12.3 s.
    EXPECT_DOUBLE_EQ(json["behind_live_seconds"].toDouble(), 12.345678);
    // Asked with contains, since [] on an object that is not const would create the key.
    EXPECT_FALSE(json.contains("SomethingNew"));
}

// With Measured false, the values of Signal and Stereo say nothing about the present frequency, so
// neither report may pass them on as "no". A map without Measured counts as measured, as the tests
// with someProperties show.
TEST(StatusReport, ASignalNotMeasuredAtTheFrequencyTunedIsSaidToBeSo) {
    QVariantMap properties{{"Signal", false}, {"Stereo", false}, {"Measured", false},
                           {"Scanning", true}};
    EXPECT_EQ(statusLines(properties),
              (QStringList{"signal: not measured yet", "stereo: not measured yet",
                           "scanning: yes"}));
    QJsonObject json = statusJson(properties);
    // Null and not false, so that a script can tell "not known yet" from "no signal".
    EXPECT_TRUE(json["signal"].isNull());
    EXPECT_TRUE(json["stereo"].isNull());
    EXPECT_TRUE(json["scanning"].toBool());
    // The same map with this one value changed: now the false in Signal is a real answer, "no" in
    // the line and not null in JSON.
    properties["Measured"] = true;
    EXPECT_EQ(statusLines(properties).first(), "signal: no");
    EXPECT_FALSE(statusJson(properties)["signal"].isNull());
}

// A station that sent nothing is printed as such; its own texts cannot steer the terminal.
TEST(SurveyReport, EachStationWithWhatWasReceivedOfIt) {
    // The name carries an escape sequence that would clear a terminal if it were printed raw.
    SurveyedEntry rds{88100, "KX\x1b[2J", 10, "Pop music", 42.5, "dB", true};
    // Nothing received but a name: programme type -1 with no text, and a signal of 0 without a
    // unit.
    SurveyedEntry card{99100, "Köln", -1, {}, 0, {}, false};
    // The fields are separated by tabs and keep their places when empty, so the second line ends
    // in a tab and its signal is "-". The name with a control character is quoted and escaped;
    // "Köln" is not ASCII either, but stays as it is.
    EXPECT_EQ(surveyLines({rds, card}),
              (QStringList{"88.10 MHz\tstereo\t42.5 dB\t\"KX\\x1B[2J\"\tPop music",
                           "99.10 MHz\tmono\t-\tKöln\t"}));

    QJsonArray json = surveyJson({rds, card});
    // ASSERT ends the test here if the size is wrong, as the checks below take both entries for
    // granted.
    ASSERT_EQ(json.size(), 2);
    QJsonObject first = json[0].toObject();
    EXPECT_EQ(first["frequency"].toString(), "88.10");
    EXPECT_EQ(first["frequency_khz"].toInteger(), 88100);
    // The JSON value holds the name exactly as received; the escaping for the terminal belongs to
    // the lines alone.
    EXPECT_EQ(first["name"].toString(), "KX\x1b[2J");
    EXPECT_EQ(first["programme_type"].toString(), "Pop music");
    EXPECT_EQ(first["signal"].toDouble(), 42.5);
    EXPECT_EQ(first["unit"].toString(), "dB");
    EXPECT_TRUE(first["stereo"].toBool());
    QJsonObject second = json[1].toObject();
    EXPECT_EQ(second["name"].toString(), "Köln");
    // What was not received is null here, so the 0 in the entry does not pass for a measured
    // signal of 0.
    for (const char* missing : {"programme_type", "signal", "unit"}) {
        EXPECT_TRUE(second[missing].isNull()) << missing;
    }
    EXPECT_FALSE(second["stereo"].toBool());
}

}  // namespace
