/*
 * Gives the window's controls their names, descriptions, focus and tab order for use by keyboard
 * and screen reader. makeAccessible does the fixed part once, from tables that find controls by
 * their template names. After that, describeTunerState and describeIndicator bring the changing
 * part up to date, for the preset buttons, the Set/Pick button and the two indicators. Both may be
 * called again with nothing new, as they write a text only where it differs from the one in place.
 */
#include "ui/qt/window_accessibility.h"

#include <QLabel>

#include <algorithm>
#include <cstring>

#include "resources/resource_ids.h"
#include "ui/frequency_text.h"
#include "ui/qt/announcer.h"
#include "ui/qt/atspi_property_requests.h"
#include "ui/qt/focus_ring_style.h"
#include "ui/qt/plain_text.h"
#include "ui/qt/volume_accessible.h"

namespace {

struct Description {
    const char* control;
    const char* name;  // none: the control's own text names it
    const char* description;
};

// A null field leaves the control as it is. The indicators must have no name here: makeAccessible
// has named them after their pictures by the time it applies this table, and a fixed name would
// overwrite that.
constexpr Description DESCRIPTIONS[] = {
    {"GRP_TUNING", "Tuning", nullptr},
    {"BTN_STATION_UP", "Station up", "Tunes the next channel above"},
    {"BTN_STATION_DOWN", "Station down", "Tunes the next channel below"},
    {"BTN_FINE_UP", "Fine step up", "Tunes 50 kHz higher"},
    {"BTN_FINE_DOWN", "Fine step down", "Tunes 50 kHz lower"},
    {"BTN_SCAN_DOWN", "Scan down", "Searches down the band for the next station"},
    {"BTN_SCAN_UP", "Scan up", "Searches up the band for the next station"},
    {"ENT_FREQUENCY", "Frequency", "In MHz; type a frequency and press Enter to tune it"},
    {"SLD_VOLUME", "Volume", "Four levels"},
    {"ICO_SIGNAL", nullptr, "Whether a station is received"},
    {"ICO_STEREO", nullptr, "Whether the station comes in stereo"},
};

// The same for every preset, so it is set once; what a preset holds goes into its name instead.
constexpr const char* PRESET_DESCRIPTION =
    "Tunes the stored frequency; an empty preset, or any preset after Set, stores the one tuned";

// The order of the rows on screen, each left to right.
constexpr const char* TAB_ORDER[] = {
    "ENT_FREQUENCY", "BTN_STATION_UP", "BTN_FINE_UP",                                       //
    "BTN_PRESET_1",  "BTN_PRESET_2",   "BTN_PRESET_3", "BTN_PRESET_4",     "BTN_PRESET_5",  //
    "BTN_PRESET_6",  "BTN_PRESET_7",   "BTN_PRESET_8", "BTN_STATION_DOWN",                  //
    "BTN_FINE_DOWN", "BTN_SET_PICK",   "BTN_PRESET_9", "BTN_PRESET_10",                     //
    "BTN_PRESET_11", "BTN_PRESET_12",  "SLD_VOLUME",   "BTN_SCAN_DOWN",    "BTN_SCAN_UP",
};

// Labels that name the control beside them.
constexpr struct {
    const char* label;
    const char* control;
} BUDDIES[] = {{"TXT_VOLUME", "SLD_VOLUME"}, {"TXT_MHZ", "ENT_FREQUENCY"}};

// Compares the template's item name, not the widget's object name. A name without a control gives
// null, which lets the table loops pass over it.
QWidget* named(std::span<const BuiltControl> controls, const char* name) {
    auto found = std::find_if(controls.begin(), controls.end(), [name](const BuiltControl& built) {
        return std::strcmp(built.item->name, name) == 0;
    });
    return found == controls.end() ? nullptr : found->widget;
}

bool takesFocus(const DialogItem& item) {
    return item.controlClass == ControlClass::button ||
           item.controlClass == ControlClass::entryField ||
           item.controlClass == ControlClass::slider;
}

// The class is checked too, since a static control can share its id with a button. The ids from
// BTN_PRESET_1 to BTN_PRESET_12 must run without gaps, because describeTunerState uses the
// distance from the first as the index into the preset table: 0 for the first, 11 for the last.
bool isPreset(const DialogItem& item) {
    return item.controlClass == ControlClass::button && item.id >= BTN_PRESET_1 &&
           item.id <= BTN_PRESET_12;
}

// Setting a name or description, even the same one, makes a screen reader speak it again.
void rename(QWidget& widget, const QString& name) {
    if (widget.accessibleName() != name) {
        widget.setAccessibleName(name);
    }
}

void redescribe(QWidget& widget, const QString& description) {
    if (widget.accessibleDescription() != description) {
        widget.setAccessibleDescription(description);
    }
}

void retip(QWidget& widget, const QString& tip) {
    if (widget.toolTip() != tip) {
        widget.setToolTip(tip);
    }
}

}  // namespace

void makeAccessible(QWidget& window, std::span<const BuiltControl> controls) {
    // Comes before any name or focus is set, as these can make Qt create the slider's accessible
    // interface, and Qt keeps the one it has made.
    installVolumeAccessible();
    installAtSpiPropertyAnswers();
    addAnnouncer(window);
    // A widget does not take ownership of the style set on it, so one style can serve all the
    // controls while the window owns it.
    auto* focusRing = new FocusRingStyle;
    focusRing->setParent(&window);  // after the controls, so it outlives them
    for (const BuiltControl& built : controls) {
        if (takesFocus(*built.item)) {
            built.widget->setFocusPolicy(Qt::StrongFocus);
            built.widget->setStyle(focusRing);
        }
        if (isPreset(*built.item)) {
            built.widget->setAccessibleDescription(QString::fromLatin1(PRESET_DESCRIPTION));
        }
        if (isIconItem(*built.item)) {
            // The indicator has no accessible name yet, so this first call names it without
            // announcing anything.
            describeIndicator(*built.widget, templatePicture(*built.item));
        }
    }
    for (const Description& d : DESCRIPTIONS) {
        if (QWidget* widget = named(controls, d.control)) {
            if (d.name) {
                widget->setAccessibleName(QString::fromLatin1(d.name));
            }
            if (d.description) {
                widget->setAccessibleDescription(QString::fromLatin1(d.description));
            }
        }
    }
    for (const auto& buddy : BUDDIES) {
        if (auto* label = qobject_cast<QLabel*>(named(controls, buddy.label))) {
            label->setBuddy(named(controls, buddy.control));
        }
    }
    // Each control is linked to the last one found, so a missing name leaves no break: without
    // BTN_FINE_UP, BTN_STATION_UP would lead straight to BTN_PRESET_1.
    QWidget* previous = nullptr;
    for (const char* name : TAB_ORDER) {
        QWidget* widget = named(controls, name);
        if (previous && widget) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget ? widget : previous;
    }
    if (QWidget* first = named(controls, TAB_ORDER[0])) {
        first->setFocus();
    }
}

// Goes over every preset button on each call, even if only one changed; the comparisons in rename
// and retip keep the others silent.
void describeTunerState(std::span<const BuiltControl> controls, const PresetTable& presets,
                        bool setMode, const PresetNames& names) {
    for (const BuiltControl& built : controls) {
        if (isPreset(*built.item)) {
            Frequency stored = presets[built.item->id - BTN_PRESET_1];
            QString holds = QStringLiteral("empty");
            // Looked up with the same index as the frequency, so that name and frequency belong to
            // one preset.
            std::string_view station = names.at(presets, built.item->id - BTN_PRESET_1);
            if (stored != 0) {
                char text[FORMATTED_FREQUENCY_SIZE];
                formatFrequencyText(text, stored);
                holds = QString::fromLatin1(text) + QStringLiteral(" MHz");
            }
            if (!station.empty()) {
                holds += QStringLiteral(", ") + plainLine(station);
            }
            // An empty preset labelled 3 becomes "Preset 3, empty". Both values go into a single
            // arg call, which fills the places in one pass and so leaves a percent sign in a
            // station's name alone.
            rename(*built.widget,
                   QStringLiteral("Preset %1, %2").arg(QLatin1String(built.item->text), holds));
            // A station's name comes from outside: a tool tip would read markup in it.
            retip(*built.widget, stored == 0       ? QStringLiteral("Empty")
                                 : station.empty() ? holds
                                                   : plainToolTip(holds.toStdString()));
        } else if (built.item->id == BTN_SET_PICK) {
            // Its label, "Set" or "Pick", names it and is announced when it changes; a name of
            // our own would be announced a second time.
            redescribe(*built.widget,
                       setMode ? QStringLiteral("Storing: press a preset button to store the "
                                                "frequency tuned in it, or Pick to store nothing")
                               : QStringLiteral("Press, then a preset button, to store the "
                                                "frequency tuned in that preset"));
        }
    }
}

void describeIndicator(QWidget& icon, std::uint16_t pictureId) {
    const char* state = nullptr;
    switch (pictureId) {
        case PTR_SIGNAL:
            state = "Station received";
            break;
        case PTR_NO_SIGNAL:
            state = "No station";
            break;
        case PTR_STEREO:
            state = "Stereo";
            break;
        case PTR_MONO:
            state = "Mono";
            break;
        default:
            // Returns before anything is touched, so the indicator keeps the words it had.
            return;  // no picture, no news
    }
    QString said = QString::fromLatin1(state);
    // Must be worked out before rename, after which the two texts are always equal. Going from
    // "Mono" to "Stereo" is news; going from no name to "Mono" is not, nor is the same picture
    // again.
    bool news = !icon.accessibleName().isEmpty() && icon.accessibleName() != said;
    rename(icon, said);
    retip(icon, said);
    if (news) {
        // The announcer was added to the window, not to the icon, so the news goes through the
        // window.
        announce(*icon.window(), said);
    }
}
