#include "FCtrlIdentity.h"

#include "ErrTexts.h"
#include "STLHelper.h"

int OlympusPortNumber(int portBit)
{
    switch (portBit) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 4;
    }
}

std::string OlympusSwitchName(int code)
{
    std::string name = "Olympus R23/24 Foot Switch";
    if (FCtrlSubKind(code) == kOlympusSubSerial)
        return name + FormatStr(" COM%d", OlympusPortNumber(FCtrlLow(code)));
    name += " USB";
    if (FCtrlLow(code) != 0)
        name += std::to_string(FCtrlLow(code));
    return name;
}

std::string FCtrlFieldName(const std::string& name)
{
    return name.size() > kFCtrlNameMax ? name.substr(0, kFCtrlNameMax) : name;
}

bool IsSameJoystickName(const std::string& a, const std::string& b)
{
    return StrCompareNoCase(a, b.c_str()) == 0;
}

bool IsSameFCtrl(int codeA, const std::string& nameA, int codeB, const std::string& nameB)
{
    if (FCtrlKind(codeA) == kFCtrlKindJoystick)
        return IsSameJoystickName(nameA, nameB);
    return codeA == codeB;
}

std::string FCtrlDeviceText(int code, const std::string& name)
{
    const uint32_t c = uint32_t(code);
    const uint8_t bytes[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    return BinToHexText(bytes, 4) + BracketLine(name.c_str());
}
