/*
 * Presents the volume slider to screen readers in levels instead of arm positions. Once the
 * factory is installed, Qt calls it when it needs an accessible interface for an object, and it
 * answers for this one slider alone. The interface stores no level of its own: reading divides the
 * slider's position by SLIDER_SPACING, and setting multiplies by it.
 */
#include "ui/qt/volume_accessible.h"

#include <QAccessibleWidget>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "resources/dialog_template.h"

namespace {

constexpr int LOUDEST = SLIDER_INCREMENTS - 1;

class VolumeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VolumeAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            // The cast matters: the value interface is a second base class at its own address
            // within the object, and the caller takes the void pointer as exactly that base.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return level() == 0 ? QStringLiteral("silent")
                                : QStringLiteral("level %1 of %2").arg(level()).arg(LOUDEST);
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return level(); }
    void setCurrentValue(const QVariant& value) override {
        // A request is rounded, then clamped: 1.6 becomes level 2, and 7 becomes LOUDEST. Going
        // through the slider's setValue emits valueChanged, as a move of the arm does.
        slider()->setValue(std::clamp(static_cast<int>(std::lround(value.toDouble())), 0, LOUDEST) *
                           SLIDER_SPACING);
    }
    QVariant maximumValue() const override { return LOUDEST; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
    // While the arm is dragged between increments, the level it has set counts.
    int level() const { return slider()->value() / SLIDER_SPACING; }
};

QAccessibleInterface* volumeFactory(const QString&, QObject* object) {
    auto* slider = qobject_cast<QSlider*>(object);
    if (slider && slider->objectName() == QLatin1String("SLD_VOLUME")) {
        return new VolumeAccessible(slider);
    }
    // Null makes Qt go on looking, so other widgets keep their usual interface.
    return nullptr;
}

}  // namespace

void installVolumeAccessible() {
    QAccessible::installFactory(volumeFactory);
}
