/*
 * Numbers the dialog's parts, its pictures and its timer, and holds the timer's period and the
 * frame's title.
 */
#pragma once

#include <cstdint>

// Identifiers of the dialog, its controls, the pictures and the timer.
enum : std::uint16_t {
    PTR_APP = 1,
    PTR_SIGNAL = 2,
    PTR_NO_SIGNAL = 3,
    PTR_STEREO = 4,
    PTR_MONO = 5,

    FRAME_TUNER = 100,
    BTN_STATION_UP = 101,
    BTN_STATION_DOWN = 102,
    BTN_FINE_UP = 103,
    BTN_FINE_DOWN = 104,
    // Shares 104 with BTN_FINE_DOWN, as GRP_TUNING shares 116 with BTN_PRESET_10: the id alone
    // does not tell these apart, DialogItem's name does.
    TXT_VOLUME = 104,
    TXT_STATION = 105,
    TXT_FINE = 106,
    BTN_PRESET_1 = 107,
    BTN_PRESET_10 = 116,
    GRP_TUNING = 116,
    BTN_PRESET_12 = 118,
    BTN_SET_PICK = 119,
    TXT_MHZ = 120,
    BTN_SCAN_DOWN = 130,
    BTN_SCAN_UP = 131,
    SLD_VOLUME = 150,
    ENT_FREQUENCY = 201,
    ICO_STEREO = 301,
    ICO_SIGNAL = 302,

    TIMER_STATUS = 1,
};

inline constexpr int TIMER_STATUS_MS = 500;
inline constexpr char TUNER_TITLE[] = "Norvik/KX FM Radio Card";
