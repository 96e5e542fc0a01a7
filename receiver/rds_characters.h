#pragma once

#include <cstdint>
#include <span>
#include <string>

// RDS letters (the basic code table of IEC 62106, also EN 50067 Annex E) as UTF-8. A code the
// table leaves undefined becomes U+FFFD; a control code becomes a space, so that no byte from
// the air reaches a screen or a terminal as it came.
void appendRdsCharacter(std::string& text, std::uint8_t code);
std::string rdsText(std::span<const std::uint8_t> codes);

// The most bytes one RDS letter takes in UTF-8, for sizing buffers ahead.
inline constexpr std::size_t RDS_CHARACTER_BYTES = 3;
