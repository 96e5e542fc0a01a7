#pragma once

#include <string>
#include <string_view>

// Outside text as a message box quotes it: in double quotes, invisible characters written out
// ("\r", "\x01", "<U+00A0>"), and at most QUOTE_LIMIT characters, so that no value, however
// long, makes the box wider than a screen.
inline constexpr std::size_t QUOTE_LIMIT = 60;
std::string quoted(std::string_view text);

// The first character of `text` that is not plain printable ASCII, in words: "a carriage return
// (U+000D)". Empty when there is none.
std::string firstUnusualCharacter(std::string_view text);
