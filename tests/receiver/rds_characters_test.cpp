#include "receiver/rds_characters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::string fromRds(std::vector<std::uint8_t> codes) {
    return rdsText(codes);
}

// The one code point a piece of UTF-8 holds, or 0 when it holds another number of them.
char32_t onlyCodePoint(const std::string& text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() == 1 && byte(0) < 0x80) {
        return byte(0);
    }
    if (text.size() == 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    }
    if (text.size() == 3 && (byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 &&
        (byte(2) & 0xC0) == 0x80) {
        return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    }
    return 0;
}

char32_t letter(std::uint8_t code) {
    return onlyCodePoint(fromRds({code}));
}

TEST(RdsCharacters, WordsFromTheAirReadAsWritten) {
    const struct {
        std::vector<std::uint8_t> codes;
        const char* shown;
    } cases[] = {
        {{'M', 0x99, 'n', 'c', 'h', 'e', 'n'}, "München"},
        {{'G', 'r', 0x97, 0x8D, 'e'}, "Größe"},
        {{0xD1, 'r', 'g', 'e', 'r'}, "Ärger"},
        {{'E', 'S', 'P', 0x8A, 'A'}, "ESPÑA"},
        {{'P', 0xDA, 0xAB, 0xA9}, "Př$€"},
        {{'5', 0xBB, 'C', ' ', 0xBD}, "5°C ½"},
        {{'Z', 0xDD, 'e', 'l', 'e', 0xDC}, "Zželeš"},
        {{'I', 0x9E, 0xB5, 0x9D}, "Iıİğ"},
        {{'{', 0x5C, '}', '_'}, "{\\}_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromRds(c.codes), c.shown);
    }
}

TEST(RdsCharacters, TheBasicRangeFollowsAsciiButForTheTablesOwnSigns) {
    for (int code = 0x20; code < 0x7F; ++code) {
        char32_t expected = code == 0x24   ? U'¤'
                            : code == 0x5E ? U'―'
                            : code == 0x60 ? U'‖'
                            : code == 0x7E ? U'¯'
                                           : static_cast<char32_t>(code);
        EXPECT_EQ(letter(static_cast<std::uint8_t>(code)), expected) << std::hex << code;
    }
}

TEST(RdsCharacters, ControlsBecomeSpacesAndUndefinedCodesTheReplacementCharacter) {
    for (int code = 0; code < 0x20; ++code) {
        EXPECT_EQ(letter(static_cast<std::uint8_t>(code)), U' ') << code;
    }
    EXPECT_EQ(letter(0x7F), U'\uFFFD');
    EXPECT_EQ(letter(0xFF), U'\uFFFD');
}

// Row for row, every printable code of the table stands for one printable letter of its own,
// and the rows that hold the same letters in two cases line up.
TEST(RdsCharacters, TheTableIsWholeAndItsCaseRowsLineUp) {
    std::vector<char32_t> seen;
    for (int code = 0x20; code < 0xFF; ++code) {
        if (code == 0x7F) {
            continue;
        }
        char32_t c = letter(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(c >= 0xA0 || (c >= 0x20 && c < 0x7F)) << std::hex << code;
        EXPECT_NE(c, U'\uFFFD') << std::hex << code;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0) << std::hex << code;
        seen.push_back(c);
    }
    auto isCasePair = [](char32_t upper, char32_t lower) {
        return upper == lower - 0x20 || upper == lower - 1;
    };
    const struct {
        int lower, upper, count;
    } rows[] = {
        {0x80, 0xC0, 10},  // á à é è í ì ó ò ú ù
        {0x90, 0xD0, 10},  // â ä ê ë î ï ô ö û ü
        {0xDA, 0xCA, 6},   // ř č š ž đ ŀ
        {0xF0, 0xE0, 4},   // ã å æ œ
        {0xF5, 0xE5, 10},  // ý õ ø þ ŋ ŕ ć ś ź ŧ
    };
    for (const auto& row : rows) {
        for (int i = 0; i < row.count; ++i) {
            auto lower = static_cast<std::uint8_t>(row.lower + i);
            auto upper = static_cast<std::uint8_t>(row.upper + i);
            EXPECT_TRUE(isCasePair(letter(upper), letter(lower))) << std::hex << int{lower};
        }
    }
}

}  // namespace
