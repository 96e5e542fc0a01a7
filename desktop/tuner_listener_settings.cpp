/*
 * Answers the bus calls that read and change de-emphasis and forced mono. Reads go to the present
 * ListenerSettings and fall back to 0 or false without one. Writes are checked against what the
 * receiver offers, handed to the dialog and then published, and a refusal at any stage becomes an
 * error reply.
 */
#include "desktop/bus_names.h"
#include "desktop/bus_object.h"
#include "desktop/tuner_adaptor.h"
#include "desktop/tuner_bus.h"
#include "receiver/receiver_switch.h"
#include "ui/tuner_dialog.h"

namespace {

// Looked up anew for each call; null when the dialog has no ReceiverSwitch, so callers must check.
ListenerSettings* settingsOf(TunerBus& bus) {
    ReceiverSwitch* receivers = bus.dialog().receivers();
    return receivers ? receivers->listenerSettings() : nullptr;
}

}  // namespace

uint TunerAdaptor::deemphasis() const {
    ListenerSettings* settings = settingsOf(bus_);
    // 0 cannot be mistaken for a setting, which is 50 or 75.
    return settings ? static_cast<uint>(settings->deemphasisMicroseconds()) : 0;
}

bool TunerAdaptor::forcedMono() const {
    ListenerSettings* settings = settingsOf(bus_);
    return settings && settings->forcedMono();
}

// On null the error reply has already been sent, so the caller must return without sending
// another. The test is a plain function pointer, so the lambdas passed in cannot capture.
ListenerSettings* TunerAdaptor::settingsOffered(bool offered(const ListenerSettings&),
                                                const char* what) {
    ListenerSettings* settings = settingsOf(bus_);
    if (!settings || !offered(*settings)) {
        object_.sendErrorReply(
            ERROR_NOT_OFFERED,
            QStringLiteral("%1 cannot %2")
                .arg(QString::fromStdString(bus_.dialog().receiver().displayName()),
                     QString::fromLatin1(what)));
        return nullptr;
    }
    return settings;
}

void TunerAdaptor::SetDeemphasis(uint microseconds) {
    if (microseconds != 50 && microseconds != 75) {
        object_.sendErrorReply(ERROR_BAD_DEEMPHASIS,
                               QStringLiteral("the de-emphasis is 50 or 75 microseconds"));
        return;
    }
    if (!settingsOffered([](const ListenerSettings& s) { return s.deemphasisOffered(); },
                         "change its de-emphasis")) {
        return;
    }
    std::string problem = bus_.dialog().setDeemphasis(static_cast<int>(microseconds));
    // Published whether or not the setting succeeded: publish() compares real values, so a refused
    // change sends nothing by itself.
    bus_.publishChanges();
    if (!problem.empty()) {
        object_.sendErrorReply(ERROR_SETTING_FAILED, QString::fromStdString(problem));
    }
}

void TunerAdaptor::SetForcedMono(bool mono) {
    if (!settingsOffered([](const ListenerSettings& s) { return s.forcedMonoOffered(); },
                         "switch between mono and stereo")) {
        return;
    }
    std::string problem = bus_.dialog().setForcedMono(mono);
    bus_.publishChanges();
    if (!problem.empty()) {
        object_.sendErrorReply(ERROR_SETTING_FAILED, QString::fromStdString(problem));
    }
}
