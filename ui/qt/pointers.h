#pragma once

#include <QIcon>
#include <QPixmap>

#include <cstdint>

inline constexpr int POINTER_SIZE = 32;

// The program's pictures by pointer id, built from the compiled-in pixel art on first use.
// Unknown ids give a null picture.
QIcon pointerIcon(std::uint16_t pointerId);

// Whether there is a picture for the pointer id; decodes nothing.
bool pointerExists(std::uint16_t pointerId);

// A pointer's 32x32 picture, enlarged by whole pixels for high-density screens so the pixel art
// stays sharp.
QPixmap pointerPixmap(std::uint16_t pointerId, qreal devicePixelRatio);
