// What a window like the tuner's costs in bare Qt: a plain QDialog with the same 28 controls, the
// same texts and size, and nothing else (no card, no profile, no display probe). The start-up and
// idle benchmarks measure kxtune against it.
//
// Usage: reference_dialog [--timer]
//   --timer  a 500 ms timer whose handler does nothing, as the tuner's status timer ticks.

#include <QApplication>
#include <QBasicTimer>
#include <QDialog>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <cstring>

#include "resources/dialog_template.h"
#include "resources/pointers/signal.xpm"
#include "resources/pointers/stereo.xpm"
#include "resources/resource_ids.h"

namespace {

constexpr char TITLE[] = "kxtune reference dialog";
constexpr int ICON_SIZE = 32;
constexpr int TIMER_MS = 500;

class ReferenceDialog final : public QDialog {
public:
    explicit ReferenceDialog(bool withTimer) {
        setWindowTitle(TITLE);
        QFontMetricsF metrics(font());
        // Dialog units as the tuner lays them out, so both windows have the same size.
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        double unitX = metrics.horizontalAdvance(alphabet) / (sizeof alphabet - 1) / 4;
        double unitY = metrics.height() / 8;
        const DialogItem& frame = tunerFrame();
        setFixedSize(static_cast<int>(std::lround(frame.cx * unitX)),
                     static_cast<int>(std::lround(frame.cy * unitY)));
        for (const DialogItem& item : tunerControls()) {
            QWidget* widget = create(item);
            int left = static_cast<int>(std::lround(item.x * unitX));
            int top = static_cast<int>(std::lround((frame.cy - item.y - item.cy) * unitY));
            widget->setGeometry(left, top, static_cast<int>(std::lround(item.cx * unitX)),
                                static_cast<int>(std::lround(item.cy * unitY)));
        }
        if (withTimer) {
            timer_.start(TIMER_MS, this);
        }
    }

protected:
    // The tick is the whole work: no port to read, no picture to change.
    void timerEvent(QTimerEvent*) override {}

private:
    QWidget* create(const DialogItem& item) {
        switch (item.controlClass) {
            case ControlClass::button:
                return new QPushButton(item.text, this);
            case ControlClass::entryField:
                return new QLineEdit(item.text, this);
            case ControlClass::slider:
                return new QSlider(Qt::Horizontal, this);
            case ControlClass::staticControl:
            case ControlClass::frame:
                break;
        }
        switch (item.style & SS_KIND_MASK) {
            case SS_FGNDFRAME: {
                auto* frame = new QFrame(this);
                frame->setFrameStyle(QFrame::Box | QFrame::Plain);
                return frame;
            }
            case SS_ICON: {
                auto* icon = new QLabel(this);
                icon->setFixedSize(ICON_SIZE, ICON_SIZE);
                icon->setPixmap(QPixmap(item.id == ICO_SIGNAL ? signal_xpm : stereo_xpm));
                return icon;
            }
            default:
                return new QLabel(item.text, this);
        }
    }

    QBasicTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    bool withTimer = argc > 1 && std::strcmp(argv[1], "--timer") == 0;
    ReferenceDialog dialog(withTimer);
    dialog.show();
    return application.exec();
}
