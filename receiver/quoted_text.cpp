/*
 * Turns arbitrary bytes into text for a message, either quoted and shortened or as a description
 * of the first unusual character. Both ways rest on decode(), which consumes at least one byte
 * even of malformed input, so the loops always end. nameOf() also serves as the test for what
 * needs escaping: a character it has no special name for shows as itself, save the quote and the
 * backslash.
 */
#include "receiver/quoted_text.h"

#include <cstdint>
#include <cstdio>

namespace {

bool plain(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}

// The code point starting at `at` and its length in bytes; a byte that starts no valid UTF-8
// sequence stands for itself with length 1 and is flagged.
struct CodePoint {
    std::uint32_t value;
    std::size_t length;
    bool valid;
};

// Needs `at` to be below text.size(), as the first byte is read unchecked.
CodePoint decode(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(at);
    // The lead byte tells the length. 0x80-0xC1 give 0: continuation bytes, and C0 and C1, which
    // could only begin overlong forms of ASCII.
    std::size_t length = first < 0x80    ? 1
                         : first >= 0xF0 ? 4
                         : first >= 0xE0 ? 3
                         : first >= 0xC2 ? 2
                                         : 0;
    if (length == 0 || first >= 0xF5 || at + length > text.size()) {
        return {first, 1, false};
    }
    // The mask keeps the lead byte's payload bits. For E2 80 89 the length is 3 and the mask 0x0F,
    // leaving 2; two rounds of six bits then give 0x2009.
    std::uint32_t value = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            // Gives up only the first byte, so decoding resumes at the next one, which may start a
            // valid character.
            return {first, 1, false};
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return {value, length, true};
}

// The format must take one unsigned value and write at most 15 characters, or the result is cut.
std::string hex(const char* format, std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string written(const CodePoint& c) {
    switch (c.value) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
    }
    // Raw bytes and code points stay distinguishable: a stray byte 0x85 is written \x85, the valid
    // character U+0085 as <U+0085>.
    if (!c.valid || c.value < 0x20 || c.value == 0x7f) {
        return hex("\\x%02X", c.value);
    }
    return hex("<U+%04X>", c.value);
}

// Any character that shows as itself.
constexpr std::string_view OTHER = "a character";

const char* nameOf(std::uint32_t codePoint) {
    switch (codePoint) {
        case '\t':
            return "a tab";
        case '\n':
            return "a line feed";
        case '\r':
            return "a carriage return";
        case 0x0B:
            return "a vertical tab";
        case 0x0C:
            return "a form feed";
        case 0xA0:
            return "a no-break space";
        case 0x2007:
            return "a figure space";
        case 0x2009:
            return "a thin space";
        case 0x200B:
            return "a zero-width space";
        case 0x202F:
            return "a narrow no-break space";
        case 0xFEFF:
            return "a byte order mark";
    }
    // OTHER views a whole string literal, so its data() ends in a null as callers need.
    return codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xA0) ? "a control character"
                                                                       : OTHER.data();
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string result = "\"";
    std::size_t characters = 0;
    std::size_t at = 0;
    // The limit counts decoded characters, not bytes or escapes, so no multi-byte character or
    // escape is cut in half.
    while (at < text.size() && characters < QUOTE_LIMIT) {
        CodePoint c = decode(text, at);
        bool asIs = c.valid && std::string_view(nameOf(c.value)) == OTHER && c.value != '"' &&
                    c.value != '\\';
        result += asIs ? std::string(text.substr(at, c.length)) : written(c);
        at += c.length;
        ++characters;
    }
    result += "\"";
    // Text is left over, so the dots go inside the closing quote and the rest is only counted: 75
    // letters give 60, the dots and "(75 characters)".
    if (at < text.size()) {
        result.insert(result.size() - 1, "...");
        std::size_t total = characters;
        for (; at < text.size(); at += decode(text, at).length) {
            ++total;
        }
        result += " (" + std::to_string(total) + " characters)";
    }
    return result;
}

std::string firstUnusualCharacter(std::string_view text) {
    // Single-byte steps are enough: every byte passed over is ASCII, so `at` stands at the start
    // of a character when decode() is called.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!plain(static_cast<unsigned char>(text[at]))) {
            CodePoint c = decode(text, at);
            if (!c.valid) {
                return "the byte " + hex("0x%02X", c.value) + ", which is not UTF-8 text";
            }
            return std::string(nameOf(c.value)) + hex(" (U+%04X)", c.value);
        }
    }
    return {};
}
