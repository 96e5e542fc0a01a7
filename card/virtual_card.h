#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "card/port_driver.h"
#include "receiver/station_list.h"

// A card in software: it reads the serial word from the clock and data edges as the card does,
// receives the stations it is given, and answers the status byte like the card on an open bus.
class VirtualCard final : public PortDriver {
public:
    explicit VirtualCard(std::vector<VirtualStation> stations);

    std::string openPortDriver(std::uint16_t port) override;
    void closePortDriver() override;
    int readPort(std::uint16_t port, int width, std::uint32_t& value) override;
    int writePort(std::uint16_t port, int width, std::uint32_t value) override;

    // The last tuning word latched, and the frequency it selects in kHz; none before the first.
    std::optional<std::uint32_t> latchedWord() const { return latchedWord_; }
    std::optional<int> receivedKHz() const;
    // The volume bits (0x01, 0x04) of the last byte written.
    std::uint8_t volumeBits() const { return volumeBits_; }
    std::uint8_t status() const;

private:
    std::uint8_t readByte(std::uint16_t port) const;
    void writeByte(std::uint16_t port, std::uint8_t byte);

    std::vector<VirtualStation> stations_;
    std::uint16_t basePort_ = 0;
    bool open_ = false;
    std::uint8_t lastByte_ = 0;
    std::uint32_t shiftRegister_ = 0;
    int bitsShifted_ = 0;
    std::optional<std::uint32_t> latchedWord_;
    std::uint8_t volumeBits_ = 0;
};
