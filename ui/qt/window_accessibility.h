#pragma once

#include <QWidget>

#include <cstdint>
#include <span>

#include "shell/tuner_state.h"
#include "ui/preset_names.h"
#include "ui/qt/dialog_builder.h"

// Names and descriptions for screen readers, an announcer for news, tooltips, which controls take
// the focus and in which order, and a focus ring that always shows.
//
// Every control that acts takes the focus: the frequency field, all buttons and the slider. Tab
// visits them row by row, left to right, top to bottom, starting in the frequency field where the
// window opens. The labels, the frame and the two indicators take none; a screen reader reads
// them by name.
void makeAccessible(QWidget& window, std::span<const BuiltControl> controls);

// Names and tooltips of the preset buttons after what they hold (with the station's name stored
// with it), and the Set/Pick button's description after its mode. A name that
// changes is announced to screen readers.
void describeTunerState(std::span<const BuiltControl> controls, const PresetTable& presets,
                        bool setMode, const PresetNames& names);

// The indicator says in words what its picture shows, and a change is announced.
void describeIndicator(QWidget& icon, std::uint16_t pictureId);
