/*
 * Looks up compiled-in XPM pictures by pointer id and hands them out as icons or pixmaps. The
 * three public functions share one lookup, so they agree on which ids exist.
 */
#include "ui/qt/pointers.h"

#include <QImage>

#include <cmath>

#include "resources/pointers/app_16.xpm"
#include "resources/pointers/app_16_mono.xpm"
#include "resources/pointers/app_32.xpm"
#include "resources/pointers/mono.xpm"
#include "resources/pointers/no_signal.xpm"
#include "resources/pointers/signal.xpm"
#include "resources/pointers/stereo.xpm"
#include "resources/resource_ids.h"

namespace {

const char* const* xpmFor(std::uint16_t pointerId) {
    switch (pointerId) {
        case PTR_APP:
            return app_32_xpm;
        case PTR_SIGNAL:
            return signal_xpm;
        case PTR_NO_SIGNAL:
            return no_signal_xpm;
        case PTR_STEREO:
            return stereo_xpm;
        case PTR_MONO:
            return mono_xpm;
        default:
            return nullptr;
    }
}

}  // namespace

QIcon pointerIcon(std::uint16_t pointerId) {
    QIcon icon;
    if (const char* const* xpm = xpmFor(pointerId)) {
        icon.addPixmap(QPixmap(xpm));
        // This id alone has several pictures: Qt picks between the 32 and 16 pixel ones by the
        // size asked for.
        if (pointerId == PTR_APP) {
            icon.addPixmap(QPixmap(app_16_xpm));
            // The two-colour picture is the one without colour to lose.
            icon.addPixmap(QPixmap(app_16_mono_xpm), QIcon::Disabled);
        }
    }
    return icon;
}

bool pointerExists(std::uint16_t pointerId) {
    return xpmFor(pointerId) != nullptr;
}

QPixmap pointerPixmap(std::uint16_t pointerId, qreal devicePixelRatio) {
    const char* const* xpm = xpmFor(pointerId);
    if (!xpm) {
        return {};
    }
    QPixmap pixmap(xpm);
    // Only whole factors keep the pixels even: a ratio of 1.25 rounds to 1 and leaves the picture
    // as it is, while 1.5 rounds to 2 and gives 64x64.
    int scale = std::max(1, static_cast<int>(std::lround(devicePixelRatio)));
    if (scale > 1) {
        pixmap = pixmap.scaled(POINTER_SIZE * scale, POINTER_SIZE * scale, Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
        // Set to the rounded factor, not the screen's ratio, so that 64 pixels still measure 32 in
        // layout units.
        pixmap.setDevicePixelRatio(scale);
    }
    return pixmap;
}
