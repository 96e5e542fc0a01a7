#pragma once

#include <cstdint>
#include <string>

#include "radio/receiver.h"
#include "shell/tuner_state.h"
#include "ui/dialog_window.h"

// Slider notification codes.
inline constexpr std::uint16_t SLN_CHANGE = 1;
inline constexpr std::uint16_t SLN_SLIDERTRACK = 2;

// What the tuner window does with each event it handles. The toolkit delivers the events and
// keeps everything else (painting, closing) to its default processing. It drives whichever
// Receiver it is given without knowing which one it is.
class TunerDialog {
public:
    TunerDialog(TunerState& state, Receiver& receiver) : state_(state), receiver_(&receiver) {}

    void initialize(DialogWindow& window);
    void timerTick(std::uint16_t timerId);
    void control(std::uint16_t id, std::uint16_t code, std::uint32_t position);
    void minimiseChanged(bool minimised);
    void destroy();
    void command(std::uint16_t id);
    void character(std::uint16_t character);

    // Tunes the receiver to the current frequency and shows it.
    void retuneAndShow();

    // Drives `receiver` from now on, an open one, at the present volume and frequency. The old
    // one is left as it is; its owner closes it.
    void useReceiver(Receiver& receiver);
    Receiver& receiver() const { return *receiver_; }

    std::uint8_t statusShown() const { return statusShown_; }
    bool setMode() const { return setMode_; }

private:
    void stationStep(bool up);
    void fineStep(bool up);
    void presetPressed(int slot);
    void toggleSetMode();
    void scan(bool up);
    void takeTypedFrequency();
    void showRadioData();
    void reportProblem();

    TunerState& state_;
    Receiver* receiver_;
    DialogWindow* window_ = nullptr;

    bool minimised_ = false;
    std::uint8_t statusNow_ = 0;
    // Both bits set: the pictures the template gives the icons.
    std::uint8_t statusShown_ = 0x0B;
    PointerHandle stereo_ = 0;
    PointerHandle mono_ = 0;
    PointerHandle signal_ = 0;
    PointerHandle noSignal_ = 0;

    bool setMode_ = false;  // the next preset press stores instead of recalling

    // The RDS texts the title and the frequency field's tool tip show.
    std::string stationNameShown_;
    std::string radioTextShown_;
};
