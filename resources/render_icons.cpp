// Writes the application icon for the desktop's icon theme: PNG files, the 16 and 32 pixel
// pictures as drawn and the larger sizes enlarged so the pixel art stays sharp, and an SVG of the
// 32 pixel picture, one square per pixel, that stays sharp at any size.
#include <QColor>
#include <QImage>

#include <cstdio>
#include <fstream>
#include <string>

#include "resources/pointers/app_16.xpm"
#include "resources/pointers/app_32.xpm"

namespace {

bool writeSvg(const QImage& picture, const std::string& path) {
    std::ofstream svg(path);
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << picture.width() << ' '
        << picture.height() << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            QColor pixel = picture.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"1\" height=\"1\" fill=\""
                << pixel.name(QColor::HexRgb).toStdString() << "\"/>\n";
        }
    }
    svg << "</svg>\n";
    svg.close();
    return static_cast<bool>(svg);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_icons OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const QImage small(app_16_xpm);
    const QImage large(app_32_xpm);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage& source = size == 16 ? small : large;
        // 48 is no whole multiple of 32: nearest-pixel scaling keeps hard edges all the same.
        QImage image = source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        std::string path = folder + "/kxtune-" + std::to_string(size) + ".png";
        if (!image.save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::string svgPath = folder + "/kxtune.svg";
    if (!writeSvg(large, svgPath)) {
        std::fprintf(stderr, "render_icons: cannot write %s\n", svgPath.c_str());
        return 1;
    }
    return 0;
}
