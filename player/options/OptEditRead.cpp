/*
 * Reads and writes number edits: the text is trimmed, parsed and range-checked, and a rejected
 * entry goes through one shared refusal that warns, focuses the edit and returns false.
 */
#include "OptEditRead.h"

#include "OptHost.h"
#include "STLHelper.h"

#include <QLineEdit>
#include <cmath>

namespace {
bool Refuse(IOptHost& host, QLineEdit* edit, const std::string& text)
{
    host.MessageBox(text, kMbOk | kMbIconWarning);
    edit->setFocus();
    edit->selectAll();
    return false;
}

std::string NumberText(double v)
{
    return QString::number(v, 'g', 10).toStdString();
}
} // namespace

bool ReadEditInt(IOptHost& host, QLineEdit* edit, int low, int high, int& value)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (!ok || v < low || v > high) {
        if (low == INT_MIN && high == INT_MAX)
            return Refuse(host, edit, "Enter an integer.");
        return Refuse(host, edit, FormatStr("Enter an integer between %d and %d.", low, high));
    }
    // The caller's value is written after the checks, so a refused entry leaves it unchanged.
    value = v;
    return true;
}

bool ReadEditDouble(IOptHost& host, QLineEdit* edit, double low, double high, double& value)
{
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return Refuse(host, edit,
            FormatStr("Enter a number between %s and %s.", NumberText(low).c_str(), NumberText(high).c_str()));
    value = v;
    return true;
}

void SetEditDouble(QLineEdit* edit, double value)
{
    edit->setText(QString::number(value, 'g', 10));
}
