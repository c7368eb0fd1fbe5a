// Up-down steps of the number edits of the options pages. Only the direction of a click is
// used: the new value comes from the edit's value, the step and the range.
#pragma once
#include <QWidget>
#include <functional>

// value +/- step, cut down to a multiple of the step, kept in [low, high].
int SpinStepInt(int value, int step, int delta, int low, int high);
// value +/- step, rounded to a multiple of the step (with a 0.49 bias), kept in [low, high].
double SpinStepRounded(double value, double step, int delta, double low, double high);
// value +/- step, kept in [low, high], not snapped to the step.
double SpinStepPlain(double value, double step, int delta, double low, double high);

// A pair of up and down arrow buttons; onStep gets +1 or -1.
QWidget* MakeSpinButtons(QWidget* parent, std::function<void(int delta)> onStep);
