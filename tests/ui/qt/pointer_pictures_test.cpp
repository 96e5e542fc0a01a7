/*
 * Checks the pointer pictures pixel by pixel. The application pictures are read straight from
 * their XPM data, and small helpers count fully transparent pixels by row and column and gather
 * the colours of the rest. The indicator pictures come through pointerPixmap() instead and are
 * compared in pairs, with and without their coloured lines.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <set>

#include "resources/pointers/app_16.xpm"
#include "resources/pointers/app_16_mono.xpm"
#include "resources/pointers/app_32.xpm"
#include "resources/resource_ids.h"
#include "ui/qt/pointers.h"

namespace {

// Only an alpha of exactly 0 counts; a half transparent pixel is taken as opaque.
bool transparent(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

int transparentInRow(const QImage& image, int y) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        count += transparent(image, x, y);
    }
    return count;
}

// Both ends count, so rows 0 to 31 are 32 pixels.
int transparentInColumn(const QImage& image, int x, int fromY, int toY) {
    int count = 0;
    for (int y = fromY; y <= toY; ++y) {
        count += transparent(image, x, y);
    }
    return count;
}

// Alpha is set to full before a colour goes into the set, so the result compares equal to qRgb()
// values, which are opaque.
std::set<QRgb> coloursOf(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!transparent(image, x, y)) {
                colours.insert(image.pixel(x, y) | 0xFF000000u);
            }
        }
    }
    return colours;
}

// The application picture's margin is its top rows, its bottom rows and its left column; the
// white field with the letters fills the rest up to the right edge, with a few transparent pixels
// beside the strokes.
TEST(PointerPictures, TheApplicationPictureHasItsMarginAndNoOther) {
    const struct {
        const char* name;
        const char* const* xpm;
        int size, topRows, bottomRows;
        std::set<QRgb> colours;
    } cases[] = {
        {"32x32", app_32_xpm, 32, 5, 2, {qRgb(255, 255, 255), qRgb(0, 0, 255)}},
        {"16x16", app_16_xpm, 16, 2, 1, {qRgb(255, 255, 255), qRgb(0, 0, 255)}},
        {"16x16 two colours", app_16_mono_xpm, 16, 2, 1, {qRgb(255, 255, 255), qRgb(0, 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.xpm);
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        int last = c.size - 1;
        for (int y = 0; y < c.topRows; ++y) {
            EXPECT_EQ(transparentInRow(image, y), c.size) << "row " << y;
        }
        for (int y = c.size - c.bottomRows; y < c.size; ++y) {
            EXPECT_EQ(transparentInRow(image, y), c.size) << "row " << y;
        }
        EXPECT_EQ(transparentInColumn(image, 0, 0, last), c.size);

        // The small pictures leave out one more row below the top margin: their field is measured
        // over rows 3 to 14, 12 in all, the large one's over rows 5 to 29, 25 in all.
        int top = c.size == 32 ? c.topRows : c.topRows + 1;
        int bottom = c.size - c.bottomRows - 1;
        int height = bottom - top + 1;
        // Whole-number division: at most 5 transparent pixels pass in the large picture (25 / 4 is
        // 6) and 2 in the small ones.
        EXPECT_LT(transparentInColumn(image, last, top, bottom), height / 4) << "right column";
        EXPECT_LT(transparentInColumn(image, 1, top, bottom), height / 4) << "left of the field";
        int inside = 0;
        for (int y = top; y <= bottom; ++y) {
            // The one taken off is the left margin column, checked above.
            inside += transparentInRow(image, y) - 1;
        }
        // The limit is 25 * 31 / 10 = 77 for the large picture and 12 * 15 / 10 = 18 for the small
        // ones.
        EXPECT_LT(inside, height * last / 10) << "transparent pixels inside the field";
        EXPECT_EQ(coloursOf(image), c.colours);
    }
}

TEST(PointerPictures, TheIndicatorPicturesAreOpaqueOnPaleGreyAndPairsDifferOnlyInTheirLines) {
    const struct {
        std::uint16_t with, without;
        QRgb lines;
    } pairs[] = {
        {PTR_SIGNAL, PTR_NO_SIGNAL, qRgb(255, 255, 0)},
        {PTR_STEREO, PTR_MONO, qRgb(255, 0, 0)},
    };
    const QRgb paleGrey = qRgb(204, 204, 204);
    for (const auto& pair : pairs) {
        QImage with = pointerPixmap(pair.with, 1.0).toImage();
        QImage without = pointerPixmap(pair.without, 1.0).toImage();
        ASSERT_EQ(with.size(), QSize(32, 32));
        ASSERT_EQ(without.size(), QSize(32, 32));
        int lines = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_FALSE(transparent(with, x, y) || transparent(without, x, y));
                QRgb pixel = with.pixel(x, y) | 0xFF000000u;
                QRgb plain = without.pixel(x, y) | 0xFF000000u;
                if (pixel == pair.lines) {
                    ++lines;
                    // A line pixel covers plain background in the other picture; the remaining
                    // pixels have to match exactly.
                    EXPECT_EQ(plain, paleGrey);
                } else {
                    EXPECT_EQ(plain, pixel);
                }
            }
        }
        // Without this, two equal pictures with no lines at all would pass the loop above.
        EXPECT_GT(lines, 0);
        EXPECT_EQ(with.pixel(0, 31) | 0xFF000000u, paleGrey);
    }
}

}  // namespace
