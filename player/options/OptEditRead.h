// Reading number edits of the options pages and their dialogs: a value outside its range is
// refused with a message, and the edit gets the focus with its text selected.
#pragma once
#include <climits>

class IOptHost;
class QLineEdit;

bool ReadEditInt(IOptHost& host, QLineEdit* edit, int low, int high, int& value);
bool ReadEditDouble(IOptHost& host, QLineEdit* edit, double low, double high, double& value);
// Any integer.
inline bool ReadEditInt(IOptHost& host, QLineEdit* edit, int& value)
{
    return ReadEditInt(host, edit, INT_MIN, INT_MAX, value);
}
// The text a number edit shows for a value.
void SetEditDouble(QLineEdit* edit, double value);
