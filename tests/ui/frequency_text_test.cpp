/*
 * Pins down how typed text becomes a Frequency, in units of 10 kHz, and how a Frequency becomes
 * text. Fixed cases cover the odd inputs, a sweep checks that formatting and parsing undo each
 * other from 0 to 99999, and random bytes are compared with referenceParse, a plain second form of
 * the rule. A change to the parsing rule has to be made there and in the fixed cases alike.
 */
#include "ui/frequency_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

namespace {

TEST(FrequencyText, ParsesDigitsByTheirPlaceAroundTheFirstPoint) {
    // A digit's weight comes from its byte distance to the first point, and other bytes still take
    // up a place. "8 8.5" is 8 * 10000 + 8 * 100 + 5 * 10 = 80850, and "12345.67" drops the 1 and
    // 2 for 34567. From the second place after the point on, digits are simply added: "88.505" is
    // 8850 + 0 + 5 = 8855. Without a point the result is 0. The last literal is split because \x80
    // would otherwise take the 5 as a further hex digit.
    const struct {
        const char* text;
        Frequency frequency;
    } cases[] = {
        {"88.5", 8850},
        {"088.50", 8850},
        {"1088.50", 8850},
        {"88.505", 8855},
        {"  99.1 MHz", 9910},
        {"87.51", 8751},
        {"107.9", 10790},
        {"88.", 8800},
        {"88.5.1", 8851},
        {"-88.5", 8850},
        {"8 8.5", 80850},
        {"12345.67", 34567},
        {"abc", 0},
        {"100", 0},
        {"88,5", 0},
        {".5", 50},
        {".", 0},
        {"", 0},
        {"\xB9\xB2.5", 50},
        {"1\xFF.\x80"
         "5",
         1005},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseFrequencyText(c.text), c.frequency) << '"' << c.text << '"';
    }
}

TEST(FrequencyText, StopsAtTheTerminator) {
    const char text[] =
        "88.5\0"
        "99.12";
    EXPECT_EQ(parseFrequencyText(text), 8850u);
    // The point stands behind the terminator and must not count, so this is text without a point.
    const char noPoint[] = "885\0.1";
    EXPECT_EQ(parseFrequencyText(noPoint), 0u);
}

TEST(FrequencyText, FormatsMHzWithTwoDecimals) {
    const struct {
        Frequency frequency;
        const char* text;
    } cases[] = {
        {8750, "87.50"},   {8751, "87.51"}, {9910, "99.10"},   {10790, "107.90"},
        {10800, "108.00"}, {100, "1.00"},   {99999, "999.99"}, {1005, "10.05"},
    };
    for (const auto& c : cases) {
        char buffer[FORMATTED_FREQUENCY_SIZE];
        formatFrequencyText(buffer, c.frequency);
        EXPECT_STREQ(buffer, c.text) << c.frequency;
    }
}

TEST(FrequencyText, FormatsValuesOutsideTheDisplayRangeReadably) {
    const struct {
        Frequency frequency;
        const char* text;
    } cases[] = {
        {0, "0.00"}, {5, "0.05"}, {99, "0.99"}, {100000, ">999"}, {4294967295, ">999"},
    };
    for (const auto& c : cases) {
        // Eight marked bytes behind the stated size show any write past it. From 100000 on the
        // text is ">999", which keeps even the largest value within the buffer.
        std::array<char, FORMATTED_FREQUENCY_SIZE + 8> buffer;
        buffer.fill('#');
        formatFrequencyText(buffer.data(), c.frequency);
        EXPECT_STREQ(buffer.data(), c.text) << c.frequency;
        for (std::size_t i = FORMATTED_FREQUENCY_SIZE; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], '#') << c.frequency << " wrote byte " << i;
        }
    }
}

TEST(FrequencyText, ParsingTheFormattedTextGivesTheFrequencyBack) {
    // 99999 is the last value written with digits; the text ">999" above it has no point and would
    // parse as 0.
    for (Frequency frequency = 0; frequency <= 99999; ++frequency) {
        char buffer[FORMATTED_FREQUENCY_SIZE];
        formatFrequencyText(buffer, frequency);
        ASSERT_EQ(parseFrequencyText(buffer), frequency) << buffer;
    }
}

// The parse rule written out on a string of known length, for comparison.
Frequency referenceParse(const std::string& text) {
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    const Frequency leftWeights[] = {100, 1000, 10000};  // first, second, third place left
    Frequency total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < '0' || byte > '9') {
            continue;
        }
        // Digits more than three places left of the point keep this zero weight and add nothing.
        Frequency weight = 0;
        if (i < point && point - i <= 3) {
            weight = leftWeights[point - i - 1];
        } else if (i == point + 1) {
            weight = 10;
        } else if (i > point + 1) {
            weight = 1;
        }
        total += (byte - '0') * weight;
    }
    return total;
}

TEST(FrequencyText, ParsesArbitraryBytesLikeTheRuleSays) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::uniform_int_distribution<int> digit('0', '9');
    // Index 99 holds the terminator and stays out of reach.
    std::uniform_int_distribution<int> place(0, 98);
    // The fixed seed repeats the same sequence of bytes, so a failing round can be run again.
    // anyByte leaves out 0, so a text is cut short only where a terminator is placed on purpose.
    for (int round = 0; round < 2000; ++round) {
        std::array<char, 100> buffer;
        for (std::size_t i = 0; i < 99; ++i) {
            // Mostly digits, so that many places carry weight.
            buffer[i] = static_cast<char>(round % 3 == 0 ? anyByte(random) : digit(random));
        }
        buffer[99] = '\0';
        // Odd rounds get no point here, so those made of digits alone check the result 0.
        if (round % 2 == 0) {
            buffer[place(random)] = '.';
        }
        // This comes after the point is placed and may overwrite it or cut the text before it.
        if (round % 5 == 0) {
            buffer[place(random)] = '\0';
        }
        // The string ends at the first terminator, so both parsers see the same text.
        std::string text(buffer.data());
        ASSERT_EQ(parseFrequencyText(buffer.data()), referenceParse(text)) << text;
    }
}

}  // namespace
