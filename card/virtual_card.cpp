/*
 * Plays the card's side of the port protocol in memory. Bytes written to the base port shift a
 * tuning word in on rising clock edges, and the word is latched when SERIAL_ENABLE drops. Reads
 * compute the status afresh from the latched word and the station list. Opening and closing leave
 * the latched word alone, so the tuning outlives a close.
 */
#include "card/virtual_card.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "card/radio_card.h"

namespace {

constexpr std::uint8_t OPEN_BUS = 0xff;
constexpr std::uint8_t VOLUME_BITS = 0x05;
// These two are tuningStepMHz and TUNING_OFFSET in whole kHz.
constexpr int STEP_KHZ = 25;
constexpr int INTERMEDIATE_KHZ = 10700;
constexpr int CAPTURE_KHZ = 50;

}  // namespace

VirtualCard::VirtualCard(std::vector<VirtualStation> stations) : stations_(std::move(stations)) {}

std::string VirtualCard::openPortDriver(std::uint16_t port) {
    basePort_ = port;
    open_ = true;
    return {};
}

void VirtualCard::closePortDriver() {
    open_ = false;
}

// A wider access is split into byte cycles at consecutive ports, as the 8-bit bus does.
int VirtualCard::readPort(std::uint16_t port, int width, std::uint32_t& value) {
    if (!open_) {
        value = 0xffffffff;
        return EBADF;
    }
    value = 0;
    for (int i = 0; i < width; ++i) {
        // Low byte first: a two-byte read at the base port has the status in bits 0-7 and 0xff
        // above it.
        value |= std::uint32_t{readByte(static_cast<std::uint16_t>(port + i))} << (8 * i);
    }
    return 0;
}

int VirtualCard::writePort(std::uint16_t port, int width, std::uint32_t value) {
    if (!open_) {
        return EBADF;
    }
    for (int i = 0; i < width; ++i) {
        writeByte(static_cast<std::uint16_t>(port + i),
                  static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return 0;
}

std::uint8_t VirtualCard::readByte(std::uint16_t port) const {
    return port == basePort_ ? status() : OPEN_BUS;
}

void VirtualCard::writeByte(std::uint16_t port, std::uint8_t byte) {
    if (port != basePort_) {
        return;
    }
    // Taken from clocking bytes too, so a sender has to repeat the volume bits in them.
    volumeBits_ = byte & VOLUME_BITS;
    if (byte & SERIAL_ENABLE) {
        // Compared with the previous byte, so a clock held high over several writes counts once.
        bool risingClock = (byte & SERIAL_CLOCK) && !(lastByte_ & SERIAL_CLOCK);
        if (risingClock) {
            // Bit 0 comes first, so each new bit enters at the top and moves down.
            std::uint32_t bit = (byte & SERIAL_DATA) ? 1 : 0;
            shiftRegister_ = (shiftRegister_ >> 1) | (bit << (SERIAL_WORD_BITS - 1));
            ++bitsShifted_;
        }
    } else if (lastByte_ & SERIAL_ENABLE) {
        // Too few bits leave the old word in force; after more than 24, the register holds the
        // last 24.
        if (bitsShifted_ >= SERIAL_WORD_BITS) {
            latchedWord_ = shiftRegister_;
        }
        shiftRegister_ = 0;
        bitsShifted_ = 0;
    }
    lastByte_ = byte;
}

std::optional<int> VirtualCard::receivedKHz() const {
    if (!latchedWord_) {
        return std::nullopt;
    }
    int n = static_cast<int>(*latchedWord_ & DIVIDER_MASK);
    // Tuning to 9800 (98.00 MHz) sends N = 4347, and 4347 x 25 - 10700 = 97975 kHz. That is 25 kHz
    // low, which CAPTURE_KHZ allows for.
    return n * STEP_KHZ - INTERMEDIATE_KHZ;
}

std::uint8_t VirtualCard::status() const {
    // The status bits are active low: all start set, and reception clears them.
    std::uint8_t status = OPEN_BUS;
    if (std::optional<int> kHz = receivedKHz()) {
        for (const VirtualStation& station : stations_) {
            if (std::abs(static_cast<int>(station.kHz) - *kHz) <= CAPTURE_KHZ) {
                status &= ~STATUS_NO_SIGNAL;
                if (!station.mono) {
                    status &= ~STATUS_MONO;
                }
                // The first station in range decides, so list order matters where two overlap.
                break;
            }
        }
    }
    return status;
}
