/*
 * Computes the next value of a number edit for one arrow click and builds the arrow pair. A
 * positive delta steps up and anything else, 0 included, steps down.
 */
#include "OptSpin.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

int SpinStepInt(int value, int step, int delta, int low, int high)
{
    int v = delta > 0 ? value + step : value - step;
    // Integer division drops the remainder: 7 up by 5 is 12 and becomes 10. Clamping comes last,
    // so a limit need not be a multiple of the step, which must not be 0.
    v = v / step * step;
    return std::clamp(v, low, high);
}

double SpinStepRounded(double value, double step, int delta, double low, double high)
{
    double v = delta > 0 ? value + step : value - step;
    // The bias also absorbs binary error: 0.3 down by 0.1 is just under 0.2, or 1.99... steps, and
    // still yields 2 steps.
    v = static_cast<int>(v / step + 0.49) * step;
    return std::clamp(v, low, high);
}

double SpinStepPlain(double value, double step, int delta, double low, double high)
{
    return std::clamp(delta > 0 ? value + step : value - step, low, high);
}

QWidget* MakeSpinButtons(QWidget* parent, std::function<void(int delta)> onStep)
{
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* b = new QToolButton(box);
        b->setObjectName(delta > 0 ? "spinUp" : "spinDown");
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        // Each button keeps its own copy of onStep, so whatever the callback captures must live as
        // long as the box.
        QObject::connect(b, &QToolButton::clicked, box, [onStep, delta] { onStep(delta); });
        l->addWidget(b);
    }
    return box;
}
