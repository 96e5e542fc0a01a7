/*
 * Translates RDS codes one at a time, first to a Unicode code point and then to UTF-8. The upper
 * half of the codes comes from a table, the lower half is ASCII with a few exceptions. No state is
 * kept between codes, so text may be built in pieces with appendRdsCharacter() or at once with
 * rdsText().
 */
#include "receiver/rds_characters.h"

namespace {

constexpr char32_t UNDEFINED = U'\uFFFD';

// Codes 0x80-0xFF, row by row as the table prints them.
constexpr char32_t UPPER_HALF[128] = {
    // 0x80
    U'á',
    U'à',
    U'é',
    U'è',
    U'í',
    U'ì',
    U'ó',
    U'ò',
    U'ú',
    U'ù',
    U'Ñ',
    U'Ç',
    U'Ş',
    U'ß',
    U'¡',
    U'Ĳ',
    // 0x90
    U'â',
    U'ä',
    U'ê',
    U'ë',
    U'î',
    U'ï',
    U'ô',
    U'ö',
    U'û',
    U'ü',
    U'ñ',
    U'ç',
    U'ş',
    U'ğ',
    U'ı',
    U'ĳ',
    // 0xA0
    U'ª',
    U'α',
    U'©',
    U'‰',
    U'Ğ',
    U'ě',
    U'ň',
    U'ő',
    U'π',
    U'€',
    U'£',
    U'$',
    U'←',
    U'↑',
    U'→',
    U'↓',
    // 0xB0
    U'º',
    U'¹',
    U'²',
    U'³',
    U'±',
    U'İ',
    U'ń',
    U'ű',
    U'µ',
    U'¿',
    U'÷',
    U'°',
    U'¼',
    U'½',
    U'¾',
    U'§',
    // 0xC0
    U'Á',
    U'À',
    U'É',
    U'È',
    U'Í',
    U'Ì',
    U'Ó',
    U'Ò',
    U'Ú',
    U'Ù',
    U'Ř',
    U'Č',
    U'Š',
    U'Ž',
    U'Đ',
    U'Ŀ',
    // 0xD0
    U'Â',
    U'Ä',
    U'Ê',
    U'Ë',
    U'Î',
    U'Ï',
    U'Ô',
    U'Ö',
    U'Û',
    U'Ü',
    U'ř',
    U'č',
    U'š',
    U'ž',
    U'đ',
    U'ŀ',
    // 0xE0
    U'Ã',
    U'Å',
    U'Æ',
    U'Œ',
    U'ŷ',
    U'Ý',
    U'Õ',
    U'Ø',
    U'Þ',
    U'Ŋ',
    U'Ŕ',
    U'Ć',
    U'Ś',
    U'Ź',
    U'Ŧ',
    U'ð',
    // 0xF0
    U'ã',
    U'å',
    U'æ',
    U'œ',
    U'ŵ',
    U'ý',
    U'õ',
    U'ø',
    U'þ',
    U'ŋ',
    U'ŕ',
    U'ć',
    U'ś',
    U'ź',
    U'ŧ',
    UNDEFINED,
};

char32_t codePoint(std::uint8_t code) {
    if (code >= 0x80) {
        // 0x80-0xFF become indexes 0-127, exactly the table's size. An entry added or dropped
        // would shift every later letter.
        return UPPER_HALF[code - 0x80];
    }
    // The codes where the lower half departs from ASCII. 0x24 is the currency sign here, and the
    // dollar sits at 0xAB in the table.
    switch (code) {
        case 0x24:
            return U'¤';
        case 0x5E:
            return U'―';
        case 0x60:
            return U'‖';
        case 0x7E:
            return U'¯';
        case 0x7F:
            return UNDEFINED;
    }
    return code < 0x20 ? U' ' : code;
}

}  // namespace

void appendRdsCharacter(std::string& text, std::uint8_t code) {
    char32_t c = codePoint(code);
    // Three branches are enough, since codePoint() yields nothing above U+FFFD; a larger value in
    // the table would need a fourth and a larger RDS_CHARACTER_BYTES.
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        // For U+00E9 the top bits are 3 and the low six 0x29, which gives C3 A9.
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // For U+20AC the parts are 2, 2 and 0x2C, which gives E2 82 AC.
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string rdsText(std::span<const std::uint8_t> codes) {
    std::string text;
    // Room for the worst case, so appending never reallocates: 64 codes reserve 192 bytes.
    text.reserve(codes.size() * RDS_CHARACTER_BYTES);
    for (std::uint8_t code : codes) {
        appendRdsCharacter(text, code);
    }
    return text;
}
