// Writes the application icon as PNG files for the desktop's icon theme: the 16 and 32 pixel
// pictures as drawn, the larger sizes enlarged by whole pixels so the pixel art stays sharp.
#include <QImage>

#include <cstdio>
#include <string>

#include "resources/pointers/app_16.xpm"
#include "resources/pointers/app_32.xpm"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_icons OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const QImage small(app_16_xpm);
    const QImage large(app_32_xpm);
    for (int size : {16, 32, 64, 128, 256}) {
        const QImage& source = size == 16 ? small : large;
        QImage image = source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        std::string path = folder + "/kxtune-" + std::to_string(size) + ".png";
        if (!image.save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
