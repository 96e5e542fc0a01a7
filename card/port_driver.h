#pragma once

#include <cstdint>
#include <string>

// Byte-wide access to I/O ports: the one seam through which every card access goes.
//
// Calling order: openPortDriver once, any number of requests, closePortDriver once. A backend
// serves only the port it was opened for; every other request is refused and has no effect.
//
// Result codes are 0 for success or a positive errno value. Nothing in the program examines them
// except tests: the card treats whatever a read yields as its status.
class PortDriver {
public:
    virtual ~PortDriver() = default;

    // Gains access to `port` and nothing else. Returns an empty text when all is well, otherwise
    // what went wrong in words a user can act on. A failed open leaves the driver closed: later
    // requests have no effect and reads yield 0xff.
    virtual std::string openPortDriver(std::uint16_t port) = 0;

    // Gives the port back. No request follows.
    virtual void closePortDriver() = 0;

    // One request of `width` bytes (1, 2 or 4) at `port`. A read stores the value in `value`,
    // which a failed read leaves at all ones; a write sends the low `width` bytes of `value`.
    // Each call is exactly one access: no batching, caching or delay.
    virtual int readPort(std::uint16_t port, int width, std::uint32_t& value) = 0;
    virtual int writePort(std::uint16_t port, int width, std::uint32_t value) = 0;

    // One byte input from `port`; the result code is dropped.
    std::uint8_t portReadByte(std::uint16_t port) {
        std::uint32_t value = 0xff;
        readPort(port, 1, value);
        return static_cast<std::uint8_t>(value);
    }

    // One byte output of `byte` to `port`, done before the call returns.
    int portWriteByte(std::uint16_t port, std::uint8_t byte) { return writePort(port, 1, byte); }

    // The 16- and 32-bit forms. The card is an 8-bit device and the program never uses them.
    int portReadWord(std::uint16_t port, std::uint16_t& word) {
        std::uint32_t value = 0xffff;
        int result = readPort(port, 2, value);
        word = static_cast<std::uint16_t>(value);
        return result;
    }
    int portReadDword(std::uint16_t port, std::uint32_t& dword) { return readPort(port, 4, dword); }
    int portWriteWord(std::uint16_t port, std::uint16_t word) { return writePort(port, 2, word); }
    int portWriteDword(std::uint16_t port, std::uint32_t dword) {
        return writePort(port, 4, dword);
    }
};
