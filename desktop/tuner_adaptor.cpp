/*
 * Turns D-Bus calls into commands of the tuner's window and reads the window's state back as
 * property values. The getters keep no copy: they ask the dialog at the moment of the call. A
 * request that is refused gets a named D-Bus error instead of its result. Scans and surveys can
 * outlast the call that starts them, so their replies are delayed: scan messages wait in
 * scanCalls_ until answerScans() finds no scan under way, survey messages wait in surveyCalls_.
 * The dialog may have no receiver switch and no recordings, which the getters report as empty,
 * zero or false.
 */
#include "desktop/tuner_adaptor.h"

#include <algorithm>
#include <utility>

#include "desktop/bus_names.h"
#include "desktop/bus_object.h"
#include "desktop/tuner_bus.h"
#include "receiver/quoted_text.h"
#include "receiver/receiver_switch.h"
#include "resources/resource_ids.h"
#include "ui/recordings.h"
#include "ui/tuner_dialog.h"
#include "ui/tuner_requests.h"

namespace {

// The tuner counts in steps of 10 kHz: its 9910 is 99100 kHz on the bus, or 99.10 MHz. The bus
// value needs the width of uint, since 99100 does not fit in 16 bits.
constexpr uint KHZ_PER_UNIT = 10;
constexpr uint HIGHEST_LEVEL = 3;
// A device path and its kind's prefix fit; SoapySDR arguments are far shorter.
constexpr qsizetype LONGEST_CHOICE = 4096;

QString quotedText(const QString& text) {
    return QString::fromStdString(quoted(text.toStdString()));
}

// Preset numbers outside 1-12 all become 0, which names no preset.
int presetNumber(uint number) {
    return number <= PRESET_COUNT ? static_cast<int>(number) : 0;
}

}  // namespace

// The adaptor becomes a child of the bus object, which deletes it. Constructing surveyCalls_
// registers it with the dialog, so the bus must already have its dialog here. The callback may
// hold `this` because surveyCalls_ is a member and goes when the adaptor does.
TunerAdaptor::TunerAdaptor(BusObject& object, TunerBus& bus)
    : QDBusAbstractAdaptor(&object),
      object_(object),
      bus_(bus),
      surveyCalls_(bus, [this](double progress) { emit SurveyProgress(progress); }) {}

uint TunerAdaptor::frequency() const {
    return bus_.dialog().state().currentFrequency * KHZ_PER_UNIT;
}

// The status bits count only once measured; before that the answer is false, which a caller can
// tell from a real lack of signal by reading Measured.
bool TunerAdaptor::hasSignal() const {
    return measured() && !(bus_.dialog().statusShown() & STATUS_NO_SIGNAL);
}

bool TunerAdaptor::stereo() const {
    // Either bit rules stereo out, so a status with no signal reads as not stereo even when the
    // mono bit is clear.
    return measured() && !(bus_.dialog().statusShown() & (STATUS_MONO | STATUS_NO_SIGNAL));
}

bool TunerAdaptor::measured() const {
    return bus_.dialog().statusMeasured();
}

bool TunerAdaptor::scanning() const {
    return bus_.dialog().scanning();
}

uint TunerAdaptor::volume() const {
    return bus_.dialog().state().volumeLevel;
}

QList<uint> TunerAdaptor::presets() const {
    QList<uint> kHz;
    for (Frequency preset : bus_.dialog().state().presets) {
        // An empty preset is 0 and stays 0 when multiplied, so the list keeps one entry for each
        // button, in order.
        kHz.append(preset * KHZ_PER_UNIT);
    }
    return kHz;
}

QString TunerAdaptor::stationName() const {
    return QString::fromStdString(bus_.dialog().stationName());
}

bool TunerAdaptor::setMode() const {
    return bus_.dialog().setMode();
}

bool TunerAdaptor::muted() const {
    return bus_.dialog().muted();
}

bool TunerAdaptor::canMute() const {
    return bus_.dialog().receiver().canMute();
}

QString TunerAdaptor::receiver() const {
    const ReceiverSwitch* receivers = bus_.dialog().receivers();
    return receivers ? QString::fromStdString(receivers->currentChoice()) : QString();
}

void TunerAdaptor::command(std::uint16_t id) {
    bus_.dialog().command(id);
}

void TunerAdaptor::StationUp() {
    command(BTN_STATION_UP);
}

void TunerAdaptor::StationDown() {
    command(BTN_STATION_DOWN);
}

void TunerAdaptor::FineUp() {
    command(BTN_FINE_UP);
}

void TunerAdaptor::FineDown() {
    command(BTN_FINE_DOWN);
}

void TunerAdaptor::ScanUp() {
    scan(BTN_SCAN_UP);
}

void TunerAdaptor::ScanDown() {
    scan(BTN_SCAN_DOWN);
}

// The reply waits for the scan's end, so that a script goes on from the station found.
void TunerAdaptor::scan(std::uint16_t id) {
    command(id);
    // If the command ended a scan under way, or its own scan is already over, there is nothing to
    // wait for and the call is answered on return. Otherwise the message is kept, as a delayed
    // reply can only be made from it.
    if (bus_.dialog().scanning()) {
        object_.setDelayedReply(true);
        scanCalls_.append(object_.message());
    }
}

void TunerAdaptor::answerScans() {
    if (bus_.dialog().scanning()) {
        return;
    }
    // The list is emptied before the first reply goes out, so no call is answered twice, even if
    // this method is entered again meanwhile.
    for (const QDBusMessage& call : std::exchange(scanCalls_, {})) {
        bus_.connection().send(call.createReply());
    }
}

bool TunerAdaptor::shortEnough(const QString& text, qsizetype longest, const char* error) {
    if (text.size() <= longest) {
        return true;
    }
    // Gives the two lengths and not the text itself, which keeps the error short however long the
    // argument was.
    object_.sendErrorReply(error, QStringLiteral("%1 characters are too many: the longest takes %2")
                                      .arg(text.size())
                                      .arg(longest));
    return false;
}

// The field holds no more than its buffer, so no longer text is a frequency.
void TunerAdaptor::EnterFrequency(const QString& text) {
    // One place of the buffer is for the terminating null. Checking the length first also bounds
    // the text that the error below quotes back.
    if (!shortEnough(text, FREQUENCY_TEXT_SIZE - 1, ERROR_BAD_FREQUENCY)) {
        return;
    }
    if (!bus_.dialog().enterFrequency(text.toLatin1().toStdString())) {
        object_.sendErrorReply(
            ERROR_BAD_FREQUENCY,
            QStringLiteral("%1 is no frequency from %2")
                .arg(quotedText(text), QString::fromStdString(bus_.dialog().bandText())));
    }
}

bool TunerAdaptor::answered(PresetRequest result, uint number) {
    switch (result) {
        case PresetRequest::Done:
            return true;
        case PresetRequest::NoSuchPreset:
            object_.sendErrorReply(
                ERROR_NO_SUCH_PRESET,
                QStringLiteral("there is no preset %1: presets are 1 to 12").arg(number));
            return false;
        case PresetRequest::Empty:
            object_.sendErrorReply(ERROR_EMPTY_PRESET,
                                   QStringLiteral("preset %1 is empty").arg(number));
            return false;
    }
    // Reached only by a value outside the enumeration; it counts as not done, though no error is
    // sent for it.
    return false;
}

void TunerAdaptor::PressPreset(uint number) {
    int preset = presetNumber(number);
    // A press has no result of its own to report, so the number is checked here, before a command
    // is made from it: 13 becomes 0 and gets the error.
    if (answered(preset == 0 ? PresetRequest::NoSuchPreset : PresetRequest::Done, number)) {
        // Relies on the preset buttons having consecutive ids in button order: preset 12 is
        // BTN_PRESET_1 + 11.
        command(static_cast<std::uint16_t>(BTN_PRESET_1 + preset - 1));
    }
}

void TunerAdaptor::RecallPreset(uint number) {
    // Remembered first, so the change it causes already names this preset.
    bus_.rememberedPreset = presetNumber(number);
    answered(recallPreset(bus_.dialog(), presetNumber(number)), number);
}

void TunerAdaptor::StorePreset(uint number) {
    // A number such as 13 goes to storePreset() as 0, while an error text still names the 13 the
    // caller gave.
    answered(storePreset(bus_.dialog(), presetNumber(number)), number);
}

void TunerAdaptor::SetPick() {
    command(BTN_SET_PICK);
}

void TunerAdaptor::SetVolume(uint level) {
    // Must come before the cast to VolumeLevel below, which would take any number: 3 passes and 4
    // is refused.
    if (level > HIGHEST_LEVEL) {
        object_.sendErrorReply(
            ERROR_BAD_VOLUME,
            QStringLiteral("there is no volume %1: levels are 0 to 3").arg(level));
        return;
    }
    const Receiver& receiver = bus_.dialog().receiver();
    if (receiver.capabilities().volume == VolumeControl::None) {
        object_.sendErrorReply(ERROR_NO_VOLUME,
                               QStringLiteral("%1 has no volume control")
                                   .arg(QString::fromStdString(quoted(receiver.displayName()))));
        return;
    }
    bus_.dialog().chooseVolume(static_cast<VolumeLevel>(level));
}

void TunerAdaptor::SetMuted(bool muted) {
    if (!canMute()) {
        object_.sendErrorReply(
            ERROR_CANNOT_MUTE,
            QStringLiteral("%1 cannot mute")
                .arg(QString::fromStdString(quoted(bus_.dialog().receiver().displayName()))));
        return;
    }
    bus_.dialog().setMuted(muted);
}

QList<ReceiverEntry> TunerAdaptor::Receivers() {
    QList<ReceiverEntry> entries;
    // Without a receiver switch the list is empty, and that is not an error.
    if (const ReceiverSwitch* receivers = bus_.dialog().receivers()) {
        for (const ReceiverOffer& offer : receivers->offers()) {
            entries.append({QString::fromStdString(offer.choice),
                            QString::fromStdString(offer.label),
                            offer.choice == receivers->currentChoice()});
        }
    }
    return entries;
}

bool TunerAdaptor::soundPlayed() const {
    const ReceiverSwitch* receivers = bus_.dialog().receivers();
    return receivers && receivers->soundPlayed();
}

void TunerAdaptor::ChooseReceiver(const QString& choice) {
    if (!shortEnough(choice, LONGEST_CHOICE, ERROR_NO_SUCH_RECEIVER)) {
        return;
    }
    ReceiverSwitch* receivers = bus_.dialog().receivers();
    const std::string wanted = choice.toStdString();
    bool offered = false;
    // Without a receiver switch the loop runs over an empty vector, so nothing is offered and the
    // method returns below. That is why `receivers` can be used without a null check after the
    // switch.
    for (const ReceiverOffer& offer :
         receivers ? receivers->offers() : std::vector<ReceiverOffer>{}) {
        offered = offered || offer.choice == wanted;
    }
    if (!offered) {
        object_.sendErrorReply(
            ERROR_NO_SUCH_RECEIVER,
            QStringLiteral("the receiver menu offers no %1").arg(quotedText(choice)));
        return;
    }
    bus_.dialog().chooseReceiver(wanted);
    // Success is read from the choice now in use: if it is not the wanted one, the receiver did
    // not open, and the error names the one in use instead.
    if (receivers->currentChoice() != wanted) {
        object_.sendErrorReply(
            ERROR_RECEIVER_FAILED,
            QStringLiteral("%1 did not open; kxtune uses %2, its window says why")
                .arg(quotedText(choice), quotedText(receiver())));
    }
}

void TunerAdaptor::PlaySound(bool played) {
    ReceiverSwitch* receivers = bus_.dialog().receivers();
    // Only an existing switch can refuse here. With none the call goes on, and the check at the
    // end decides.
    if (receivers && !receivers->soundChoiceApplies()) {
        object_.sendErrorReply(ERROR_NOT_OFFERED,
                               QStringLiteral("%1 has no sound device of its own for kxtune to play")
                                   .arg(QString::fromStdString(
                                       bus_.dialog().receiver().displayName())));
        return;
    }
    bus_.dialog().playSound(played);
    bus_.publishChanges();
    // Without a receiver switch soundPlayed() stays false, so asking for true ends in this error,
    // while asking for false is already met and succeeds.
    if (soundPlayed() != played) {
        object_.sendErrorReply(ERROR_SOUND_FAILED,
                               QStringLiteral("this kxtune has no receivers to play the sound of"));
    }
}

bool TunerAdaptor::recording() const {
    const Recordings* recordings = bus_.dialog().recordings();
    return recordings && recordings->recording();
}

QString TunerAdaptor::recordingFile() const {
    const Recordings* recordings = bus_.dialog().recordings();
    return recordings ? QString::fromStdString(recordings->progress().file) : QString();
}

uint TunerAdaptor::recordingSeconds() const {
    const Recordings* recordings = bus_.dialog().recordings();
    return recordings ? static_cast<uint>(recordings->progress().seconds) : 0;
}

QString TunerAdaptor::StartRecording(const QString& format) {
    Recordings* recordings = bus_.dialog().recordings();
    // An empty format skips the lookup and keeps flac; a named one is written into `chosen` by
    // recordingFormatNamed().
    RecordingFormat chosen = RecordingFormat::flac;
    if (!format.isEmpty() && !recordingFormatNamed(format.toStdString(), chosen)) {
        // The format has no length check of its own, so the quoted part is cut to LONGEST_CHOICE
        // characters.
        object_.sendErrorReply(ERROR_RECORDING_FAILED,
                               QStringLiteral("%1 is no recording format: flac, opus or wav")
                                   .arg(quotedText(format.left(LONGEST_CHOICE))));
        return {};
    }
    // An empty string from start() means the recording runs; any other text is the reason it does
    // not, and goes to the caller as it is.
    std::string problem = recordings ? recordings->start(chosen) : "kxtune records nothing here";
    if (!problem.empty()) {
        object_.sendErrorReply(ERROR_RECORDING_FAILED, QString::fromStdString(problem));
        return {};
    }
    return recordingFile();
}

QString TunerAdaptor::StopRecording() {
    Recordings* recordings = bus_.dialog().recordings();
    // Checked before stop(), so a caller with nothing to stop gets an error rather than an empty
    // file name.
    if (!recordings || !recordings->recording()) {
        object_.sendErrorReply(ERROR_RECORDING_FAILED, QStringLiteral("Nothing is being recorded."));
        return {};
    }
    return QString::fromStdString(recordings->stop());
}

QString TunerAdaptor::AddRecordingTimer(const QString& at, uint seconds, uint frequency,
                                        uint preset) {
    Recordings* recordings = bus_.dialog().recordings();
    std::optional<int> minute = minuteOfDay(at.left(LONGEST_CHOICE).toStdString());
    if (!minute) {
        object_.sendErrorReply(ERROR_RECORDING_FAILED, QStringLiteral("%1 is no time of day such as 07:30")
                                                  .arg(quotedText(at.left(LONGEST_CHOICE))));
        return {};
    }
    RecordingTimer timer;
    // The time of day is turned into a fixed moment, counted from now, when the timer is set.
    timer.start = nextOccurrence(*minute, std::chrono::system_clock::now());
    timer.seconds = seconds;
    // Whole steps of 10 kHz: 99100 becomes 9910, and so does 99105, since the division drops the
    // rest. A frequency of 0 stays 0.
    timer.frequency = frequency / KHZ_PER_UNIT;
    // Capped before narrowing, since a plain cast keeps only the low 8 bits: 257 would turn into
    // preset 1, but as 255 it stays outside 1-12.
    timer.preset = static_cast<std::uint8_t>(std::min<uint>(preset, 255));
    std::string problem = recordings ? recordings->addTimer(timer) : "kxtune records nothing here";
    if (!problem.empty()) {
        object_.sendErrorReply(ERROR_RECORDING_FAILED, QString::fromStdString(problem));
        return {};
    }
    return QString::fromStdString(describeTimer(timer));
}

bool TunerAdaptor::paused() const {
    return bus_.dialog().paused();
}

qlonglong TunerAdaptor::behindLive() const {
    // count() hands over the bare number, so the microseconds promised on the bus depend on the
    // unit of the dialog's duration.
    return bus_.dialog().behindLive().count();
}

void TunerAdaptor::Pause() {
    bus_.dialog().pause();
}

void TunerAdaptor::Play() {
    bus_.dialog().play();
}

void TunerAdaptor::Live() {
    bus_.dialog().goLive();
}

// The reply waits for the survey's end.
QList<SurveyedEntry> TunerAdaptor::Survey() {
    // With the reply delayed, the empty list returned below is not sent; the stations go out
    // later, from the message handed to surveyCalls_.
    object_.setDelayedReply(true);
    surveyCalls_.take(object_.message());
    return {};
}
