/*
 * Drives the card with bytes built on controlLatch_, so the volume bits hold while a tuning word
 * is clocked out. Before openCard and after closeCard, writes are dropped and reads give 0xff.
 */
#include "card/radio_card.h"

#include "resources/resource_ids.h"

std::string RadioCard::openCard(std::uint16_t port) {
    cardBasePort_ = port;
    std::string problem = driver_.openPortDriver(port);
    // Set even when the driver reports a problem: the driver then refuses the requests itself.
    open_ = true;
    write(controlLatch_);
    return problem;
}

void RadioCard::closeCard() {
    if (open_) {
        driver_.closePortDriver();
        open_ = false;
    }
}

void RadioCard::setVolume(std::uint8_t level) {
    // Wider than a byte, so 255 + 2 is capped at 5 instead of wrapping to 1.
    unsigned v = level;
    if (v > 1) {
        v += 2;
    }
    if (v > 5) {
        v = 5;
    }
    controlLatch_ = static_cast<std::uint8_t>(v);
    write(controlLatch_);
}

std::uint8_t RadioCard::readStatus() {
    return open_ ? driver_.portReadByte(cardBasePort_) : 0xff;
}

void RadioCard::tuneTo(Frequency frequency) {
    std::uint32_t word = serialWordFor(frequency);
    for (int bit = 0; bit < SERIAL_WORD_BITS; ++bit) {
        sendBit((word >> bit) & 1);
    }
    write(controlLatch_);
}

// The data bit is set while the clock is low and held as it rises.
void RadioCard::sendBit(bool bit) {
    std::uint8_t byte = controlLatch_ | SERIAL_ENABLE | (bit ? SERIAL_DATA : 0);
    write(byte);
    write(byte | SERIAL_CLOCK);
}

void RadioCard::write(std::uint8_t byte) {
    if (open_) {
        driver_.portWriteByte(cardBasePort_, byte);
    }
}

std::string RadioCard::displayName() const {
    return TUNER_TITLE;
}
