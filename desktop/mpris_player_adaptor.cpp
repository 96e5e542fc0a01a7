/*
 * Presents the tuner as an MPRIS media player. Properties are worked out from the TunerDialog when
 * read, and player commands become dialog calls: presets stand in for tracks, the time shift for
 * the position and mute for stopping. TunerBus holds the state that outlasts a call:
 * rememberedPreset, set when stepping between presets, and stopped, which tells a Stop from an
 * ordinary mute.
 */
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
// How far from a level a set value may be and still mean that level, as clients print it.
constexpr double SAME_LEVEL = 1e-3;
// Far beyond anything kept, and far from overflowing.
constexpr qlonglong LONGEST_SEEK_US = 24LL * 60 * 60 * 1000 * 1000;

}  // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(BusObject& object, TunerBus& bus)
    : QDBusAbstractAdaptor(&object), object_(object), bus_(bus) {}

// Radio never stops; muted is as close to paused, or stopped, as it comes.
QString MprisPlayerAdaptor::playbackStatus() const {
    if (bus_.dialog().paused()) {
        return QStringLiteral("Paused");
    }
    if (!bus_.dialog().muted()) {
        return QStringLiteral("Playing");
    }
    // The flag counts only while muted, so a leftover one does no harm once the sound is back.
    return bus_.stopped ? QStringLiteral("Stopped") : QStringLiteral("Paused");
}

bool MprisPlayerAdaptor::canPause() const {
    return bus_.dialog().canTimeShift() || bus_.dialog().receiver().canMute();
}

bool MprisPlayerAdaptor::canSeek() const {
    return bus_.dialog().canTimeShift();
}

qlonglong MprisPlayerAdaptor::position() const {
    return bus_.dialog().behindLive().count();
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    const TunerDialog& dialog = bus_.dialog();
    const TunerState& state = dialog.state();
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, state.currentFrequency);
    const QString frequency = QString::fromLatin1(text) + QStringLiteral(" MHz");
    // 0 means that no preset applies, and the track is then named by frequency: 9800 gives
    // /org/kxtune/Frequency/9800.
    int preset = presetHoldingCurrent(state, bus_.rememberedPreset);
    QString track = preset != 0
                        ? QStringLiteral("/org/kxtune/Preset/%1").arg(preset)
                        : QStringLiteral("/org/kxtune/Frequency/%1").arg(state.currentFrequency);
    // The frequency fills in for missing RDS text, so neither artist nor title is left empty.
    auto orFrequency = [&](const std::string& rds) {
        return rds.empty() ? frequency : QString::fromStdString(rds);
    };
    return {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track))},
        {QStringLiteral("xesam:artist"), QStringList{orFrequency(dialog.stationName())}},
        {QStringLiteral("xesam:title"), orFrequency(dialog.radioText())},
    };
}

double MprisPlayerAdaptor::volume() const {
    // Capping the level keeps the volume within 0.0 to 1.0; level 2 reads as about 0.667.
    int level = std::min<int>(bus_.dialog().state().volumeLevel, HIGHEST_LEVEL);
    return static_cast<double>(level) / HIGHEST_LEVEL;
}

void MprisPlayerAdaptor::setVolume(double volume) {
    // NaN is replaced first, since clamp would pass it on and lround has no meaningful result for
    // it.
    double clamped = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    double now = this->volume();
    long level = std::lround(clamped * HIGHEST_LEVEL);
    // Lets a small step from a client still move one level. At level 1 (0.333), a request for 0.40
    // rounds back to 1 but differs by 0.067, so the level becomes 2. Writing back 0.333 changes
    // nothing. The result stays within 0-3, because the clamped value cannot lie beyond either
    // end.
    if (level == std::lround(now * HIGHEST_LEVEL) && std::abs(clamped - now) > SAME_LEVEL) {
        level += clamped > now ? 1 : -1;
    }
    bus_.dialog().chooseVolume(static_cast<VolumeLevel>(level));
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
    // With no preset to step to, the station button's command is used instead.
    if (preset == 0) {
        dialog.command(next ? BTN_STATION_UP : BTN_STATION_DOWN);
        return;
    }
    // Stored before the recall, so code that reads it during the recall finds the new preset.
    bus_.rememberedPreset = preset;
    recallPreset(dialog, preset);
}

void MprisPlayerAdaptor::Play() {
    bus_.dialog().play();
}

void MprisPlayerAdaptor::Pause() {
    bus_.dialog().pause();
}

void MprisPlayerAdaptor::PlayPause() {
    TunerDialog& dialog = bus_.dialog();
    // Muted counts as paused here, so one press brings the sound back from either state.
    if (dialog.paused() || dialog.muted()) {
        dialog.play();
    } else {
        dialog.pause();
    }
}

// Position counts back from live, so forward is toward it.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    // Clamped first so that the subtraction cannot overflow. From 10 s behind live, seeking 4 s
    // forward gives 6 s; seeking 15 s forward would give -5 s and ends at 0, which is live.
    qlonglong step = std::clamp(offset, -LONGEST_SEEK_US, LONGEST_SEEK_US);
    moveBehindLive(std::max<qlonglong>(position() - step, 0));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath&, qlonglong position) {
    // The position is a distance behind live, as position() reports it. A negative one is ignored,
    // and one beyond 24 hours is cut to that.
    if (position >= 0) {
        moveBehindLive(std::min(position, LONGEST_SEEK_US));
    }
}

void MprisPlayerAdaptor::moveBehindLive(qlonglong delay) {
    TunerDialog& dialog = bus_.dialog();
    if (!dialog.canTimeShift()) {
        return;
    }
    dialog.playBehindLive(std::chrono::microseconds(delay));
    // Announces where the dialog ended up, not the delay that was asked for.
    emit Seeked(position());
}

void MprisPlayerAdaptor::Stop() {
    // The time shift is left first, since playbackStatus tests for a pause before it looks at mute
    // and stopped.
    bus_.dialog().goLive();
    bus_.dialog().setMuted(true);
    // Paused becomes Stopped without a change of the tuner's own.
    bus_.stopped = bus_.dialog().muted();
    bus_.publishChanges();
}

void MprisPlayerAdaptor::OpenUri(const QString&) {
    object_.sendErrorReply(QDBusError::NotSupported, QStringLiteral("kxtune opens no URIs"));
}
