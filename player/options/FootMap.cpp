/*
 * Decides whether two foot controls are the same device: two joysticks by name, ignoring case,
 * others by whole code.
 */
#include "FootMap.h"

#include "STLHelper.h"

bool IsSameFCtrl(int codeA, const std::string& nameA, int codeB, const std::string& nameB)
{
    const int kindA = (codeA >> 24) & 0xFF;
    const int kindB = (codeB >> 24) & 0xFF;
    if (kindA == kFCtrlKindJoystick && kindB == kFCtrlKindJoystick)
        return StrCompareNoCase(nameA, nameB.c_str()) == 0;
    return codeA == codeB;
}
