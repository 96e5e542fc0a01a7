#pragma once

#include <cstdint>
#include <string>

#include "receiver/frequency.h"
#include "card/port_driver.h"
#include "receiver/receiver.h"

// The card's fixed settings. They describe the card's synthesiser and never change at run time.
inline constexpr float tuningStepMHz = 0.025f;    // one divider step
inline constexpr double unitsPerMHz = 100.0;      // Frequency units per MHz
inline constexpr int serialFlag = 1;              // non-zero: SerialWord bit 17 set
inline constexpr char serialPattern[] = "010";    // SerialWord bits 20-22
inline constexpr Frequency TUNING_OFFSET = 1070;  // the 10.70 MHz intermediate frequency

// Bits of the byte written to the card's port.
inline constexpr std::uint8_t SERIAL_ENABLE = 0x02;
inline constexpr std::uint8_t SERIAL_CLOCK = 0x40;
inline constexpr std::uint8_t SERIAL_DATA = 0x80;

inline constexpr std::uint16_t PRIMARY_BASE_PORT = 0x350;
inline constexpr std::uint16_t ALTERNATE_BASE_PORT = 0x358;

inline constexpr int SERIAL_WORD_BITS = 24;
inline constexpr std::uint32_t DIVIDER_MASK = 0x3fff;  // only bits 0-13 of N reach the card

// The divider N for s = frequency + TUNING_OFFSET: s divided by tuningStepMHz x unitsPerMHz,
// truncated. The single-precision step makes the divisor 1,342,177,300 / 2^29, a little above
// 2.5, so on-grid frequencies land one below 2s/5. Done in integers, which is exact for every
// 32-bit s and matches the extended-precision floating-point evaluation.
inline constexpr std::uint64_t DIVIDER_SCALE_BITS = 29;
inline constexpr std::uint64_t DIVIDER_DENOMINATOR = static_cast<std::uint64_t>(
    static_cast<double>(tuningStepMHz) * unitsPerMHz * (1ull << DIVIDER_SCALE_BITS));
static_assert(static_cast<double>(DIVIDER_DENOMINATOR) ==
                  static_cast<double>(tuningStepMHz) * unitsPerMHz * (1ull << DIVIDER_SCALE_BITS),
              "the divisor must be exact in integers");

constexpr std::uint32_t dividerFor(std::uint32_t s) {
    return static_cast<std::uint32_t>((std::uint64_t{s} << DIVIDER_SCALE_BITS) /
                                      DIVIDER_DENOMINATOR);
}

// The fixed bits of the 24-bit SerialWord, assembled from the settings.
constexpr std::uint32_t serialWordFixedBits() {
    std::uint32_t bits = (serialFlag != 0 ? 1u << 17 : 0) | 1u << 18 | 1u << 23;
    for (int i = 0; i < 3; ++i) {
        if (serialPattern[i] != '0') {
            bits |= 1u << (20 + i);
        }
    }
    return bits;
}

// The word that tunes the card to `frequency` (unsigned arithmetic, wrapping at 2^32).
constexpr std::uint32_t serialWordFor(Frequency frequency) {
    return (dividerFor(frequency + TUNING_OFFSET) & DIVIDER_MASK) | serialWordFixedBits();
}

// The card's register protocol on its one port. Every port access goes through the PortDriver;
// nothing reaches the port before openCard or after closeCard. As a Receiver it opens at the
// base port it was made for; its status byte is passed on whole.
class RadioCard final : public Receiver {
public:
    explicit RadioCard(PortDriver& driver, std::uint16_t basePort = PRIMARY_BASE_PORT)
        : driver_(driver), basePort_(basePort) {}

    // Stores the base port, opens the driver and writes the control latch. Returns the driver's
    // text for the user, empty when there is nothing to say.
    std::string openCard(std::uint16_t port);
    void closeCard();

    std::string open() override { return openCard(basePort_); }
    void close() override { closeCard(); }
    // Levels 0-3 map to latch 0x00, 0x01, 0x04, 0x05; anything above acts as 3.
    void setVolume(std::uint8_t level) override;
    std::uint8_t readStatus() override;
    // 48 writes for the 24 serial bits, then the latch alone: 49 writes, no allocation.
    void tuneTo(Frequency frequency) override;
    // The card's own name, whichever backend stands behind it: the title the window keeps.
    std::string displayName() const override;

    std::uint8_t controlLatch() const { return controlLatch_; }

private:
    void sendBit(bool bit);
    void write(std::uint8_t byte);

    PortDriver& driver_;
    std::uint16_t basePort_;
    std::uint16_t cardBasePort_ = 0;
    std::uint8_t controlLatch_ = 0x04;
    bool open_ = false;
};
