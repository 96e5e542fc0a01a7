#include "desktop/mpris_player_adaptor.h"

#include <QDBusError>

#include <algorithm>
#include <cmath>

#include "desktop/bus_object.h"
#include "desktop/tuner_bus.h"
#include "resources/resource_ids.h"
#include "ui/frequency_text.h"
#include "ui/tuner_dialog.h"
#include "ui/tuner_requests.h"

namespace {

constexpr int HIGHEST_LEVEL = 3;

}  // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(BusObject& object, TunerBus& bus)
    : QDBusAbstractAdaptor(&object), object_(object), bus_(bus) {}

// Radio never stops; muted is as close to paused as it comes.
QString MprisPlayerAdaptor::playbackStatus() const {
    return bus_.dialog().muted() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

bool MprisPlayerAdaptor::canPause() const {
    return bus_.dialog().receiver().canMute();
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    const TunerState& state = bus_.dialog().state();
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, state.currentFrequency);
    int preset = presetHoldingCurrent(state, bus_.rememberedPreset);
    QString track = preset != 0
                        ? QStringLiteral("/org/kxtune/Preset/%1").arg(preset)
                        : QStringLiteral("/org/kxtune/Frequency/%1").arg(state.currentFrequency);
    const std::string& station = bus_.dialog().stationName();
    QString title = station.empty() ? QString::fromLatin1(text) + QStringLiteral(" MHz")
                                    : QString::fromStdString(station);
    return {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track))},
        {QStringLiteral("xesam:title"), title},
    };
}

double MprisPlayerAdaptor::volume() const {
    int level = std::min<int>(bus_.dialog().state().volumeLevel, HIGHEST_LEVEL);
    return static_cast<double>(level) / HIGHEST_LEVEL;
}

void MprisPlayerAdaptor::setVolume(double volume) {
    double clamped = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    bus_.dialog().chooseVolume(static_cast<VolumeLevel>(std::lround(clamped * HIGHEST_LEVEL)));
}

void MprisPlayerAdaptor::Next() {
    step(true);
}

void MprisPlayerAdaptor::Previous() {
    step(false);
}

void MprisPlayerAdaptor::step(bool next) {
    TunerDialog& dialog = bus_.dialog();
    int from = presetHoldingCurrent(dialog.state(), bus_.rememberedPreset);
    int preset = neighbourPreset(dialog.state().presets, from, next);
    if (preset == 0) {
        dialog.command(next ? BTN_STATION_UP : BTN_STATION_DOWN);
        return;
    }
    bus_.rememberedPreset = preset;
    recallPreset(dialog, preset);
}

void MprisPlayerAdaptor::Play() {
    bus_.dialog().setMuted(false);
}

void MprisPlayerAdaptor::Pause() {
    bus_.dialog().setMuted(true);
}

void MprisPlayerAdaptor::PlayPause() {
    bus_.dialog().setMuted(!bus_.dialog().muted());
}

void MprisPlayerAdaptor::Stop() {
    bus_.dialog().setMuted(true);
}

void MprisPlayerAdaptor::OpenUri(const QString&) {
    object_.sendErrorReply(QDBusError::NotSupported, QStringLiteral("kxtune opens no URIs"));
}
