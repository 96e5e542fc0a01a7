/*
 * Turns SoapySDR arguments into one line of text and back. Writing escapes each key and value
 * before joining them; reading lets SoapySDR split the text first and unescapes the pieces
 * afterwards, so an escaped separator never splits anything.
 */
#include "sdr/soapy_arguments.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

bool needsEscape(unsigned char c) {
    return c == ',' || c == '=' || c == '%' || std::isspace(c) || std::iscntrl(c);
}

std::string escaped(std::string_view text) {
    std::string result;
    for (unsigned char c : text) {
        if (needsEscape(c)) {
            // Room for three characters, such as "%2C" for a comma, and the closing zero.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            result += code;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A '%' not followed by two hex digits stays as it is.
std::string unescaped(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            // "%3D" gives 3 * 16 + 13 = 61, which is '='. Skipping both digits keeps decoded text
            // from being decoded again: "%252C" becomes "%2C".
            result += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace

std::string soapyArgumentsText(const SoapySDR::Kwargs& arguments) {
    std::string text;
    for (const auto& [key, value] : arguments) {
        text += (text.empty() ? "" : ",") + escaped(key) + "=" + escaped(value);
    }
    return text;
}

SoapySDR::Kwargs soapyArgumentsFrom(const std::string& text) {
    SoapySDR::Kwargs arguments;
    for (const auto& [key, value] : SoapySDR::KwargsFromString(text)) {
        arguments[unescaped(key)] = unescaped(value);
    }
    return arguments;
}
