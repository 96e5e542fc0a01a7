#pragma once

#include <cstdint>
#include <span>

enum class ControlClass { frame, button, staticControl, entryField, slider };

// Style bits that change how a control looks or behaves.
inline constexpr std::uint32_t BS_DEFAULT = 0x0400;
inline constexpr std::uint32_t SS_ICON = 0x0003;
inline constexpr std::uint32_t SS_FGNDFRAME = 0x0008;
inline constexpr std::uint32_t SS_KIND_MASK = 0x007f;
inline constexpr std::uint32_t DT_CENTER = 0x0100;

// One control of the dialog. Positions and sizes are dialog units from the lower-left corner of
// the client area, y upward.
struct DialogItem {
    std::uint16_t id;
    const char* name;
    ControlClass controlClass;
    const char* text;
    std::uint32_t style;
    int x, y, cx, cy;
};

// The slider's scale: four volume levels, reported as arm positions 25 apart.
inline constexpr int SLIDER_INCREMENTS = 4;
inline constexpr int SLIDER_SPACING = 25;

const DialogItem& tunerFrame();
std::span<const DialogItem> tunerControls();
