/*
 * Holds the tuner dialog as constant tables: one item for the frame, and one row for each control
 * with its id, name, class, text, style and place. The order of the rows carries meaning, so
 * sorting them by id would change how the keyboard moves: presets 8 to 12 come after the scan and
 * Set buttons. Presets are written with plain numbers, 107 to 118, which must stay in step with
 * the BTN_PRESET ids.
 */
#include "resources/dialog_template.h"

#include "resources/resource_ids.h"

namespace {

// The controls reach as far as x 183 and y 64, within this item's 189 by 66; one that is moved or
// widened should stay inside.
constexpr DialogItem tunerFrameItem = {
    FRAME_TUNER, "DLG_TUNER", ControlClass::frame, TUNER_TITLE, 0x94000080, 24, 70, 189, 66};

using enum ControlClass;
// Lacks BS_DEFAULT; the two "up" buttons spell out 0x80000400 because they carry that bit.
constexpr std::uint32_t PUSHBUTTON = 0x80000000;

// In creation order, which is also the keyboard focus order.
constexpr DialogItem controls[] = {
    {GRP_TUNING, "GRP_TUNING", staticControl, "Sample", 0x80010008, 112, 18, 70, 45},
    {BTN_STATION_UP, "BTN_STATION_UP", button, "Up", 0x80000400, 114, 48, 35, 14},
    {BTN_STATION_DOWN, "BTN_STATION_DOWN", button, "Down", PUSHBUTTON, 114, 31, 36, 14},
    {ENT_FREQUENCY, "ENT_FREQUENCY", entryField, "Frequency", 0x80000008, 24, 51, 40, 8},
    {SLD_VOLUME, "SLD_VOLUME", slider, "Sample", 0x80000008, 38, 0, 64, 16},
    {TXT_VOLUME, "TXT_VOLUME", staticControl, "Volume", 0x80002001, 5, 4, 33, 8},
    {BTN_FINE_UP, "BTN_FINE_UP", button, "+", 0x80000400, 163, 48, 13, 14},
    {BTN_FINE_DOWN, "BTN_FINE_DOWN", button, "-", PUSHBUTTON, 163, 31, 13, 14},
    {TXT_STATION, "TXT_STATION", staticControl, "Station", 0x80002101, 117, 20, 30, 8},
    {TXT_FINE, "TXT_FINE", staticControl, "Fine", 0x80002001, 161, 20, 20, 8},
    {ICO_SIGNAL, "ICO_SIGNAL", staticControl, "#3", 0x80000003, 1, 48, 19, 16},
    {ICO_STEREO, "ICO_STEREO", staticControl, "#5", 0x80000003, 91, 48, 19, 16},
    {107, "BTN_PRESET_1", button, "1", PUSHBUTTON, 9, 32, 11, 11},
    {108, "BTN_PRESET_2", button, "2", PUSHBUTTON, 21, 32, 11, 11},
    {109, "BTN_PRESET_3", button, "3", PUSHBUTTON, 33, 32, 11, 11},
    {110, "BTN_PRESET_4", button, "4", PUSHBUTTON, 45, 32, 11, 11},
    {111, "BTN_PRESET_5", button, "5", PUSHBUTTON, 57, 32, 11, 11},
    {112, "BTN_PRESET_6", button, "6", PUSHBUTTON, 69, 32, 11, 11},
    {113, "BTN_PRESET_7", button, "7", PUSHBUTTON, 81, 32, 11, 11},
    {BTN_SCAN_DOWN, "BTN_SCAN_DOWN", button, "< Scan ", PUSHBUTTON, 112, 1, 35, 14},
    {BTN_SCAN_UP, "BTN_SCAN_UP", button, "Scan >", PUSHBUTTON, 149, 1, 34, 14},
    {BTN_SET_PICK, "BTN_SET_PICK", button, "Set", 0x80030000, 9, 17, 23, 12},
    {114, "BTN_PRESET_8", button, "8", PUSHBUTTON, 93, 32, 11, 11},
    {115, "BTN_PRESET_9", button, "9", PUSHBUTTON, 45, 18, 11, 11},
    {116, "BTN_PRESET_10", button, "A", PUSHBUTTON, 57, 18, 11, 11},
    {117, "BTN_PRESET_11", button, "B", PUSHBUTTON, 69, 18, 11, 11},
    {118, "BTN_PRESET_12", button, "C", PUSHBUTTON, 81, 18, 11, 11},
    {TXT_MHZ, "TXT_MHZ", staticControl, "MHz", 0x80012001, 68, 50, 15, 9},
};

}  // namespace

const DialogItem& tunerFrame() {
    return tunerFrameItem;
}

// The span looks into a table that lasts as long as the program, so callers may keep it.
std::span<const DialogItem> tunerControls() {
    return controls;
}
