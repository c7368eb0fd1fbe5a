// How foot-control devices are named: the device code (kind in bits 24-31, the vendor
// switch's sub-kind in bits 8-15, joystick id, serial port bit or USB index in bits 0-7), the
// device names, and when two (code, name) pairs are the same device.
#pragma once
#include <cstdint>
#include <string>

constexpr int kFCtrlKindJoystick = 1;
constexpr int kFCtrlKindOlympus = 2;
constexpr int kFCtrlKindHid = 4;
constexpr int kOlympusSubSerial = 1;
constexpr int kOlympusSubUsb = 4;

constexpr int kFCtrlCodeJoystick = 0x01000000;
constexpr int kFCtrlCodeOlympusSerial = 0x02000100;
constexpr int kFCtrlCodeOlympusUsb = 0x02000400;
constexpr int kFCtrlCodeHid = 0x04000000;

// Names are kept in 128-character fields: longer ones are cut to this.
constexpr size_t kFCtrlNameMax = 127;

inline int FCtrlKind(int code)
{
    return int((uint32_t(code) >> 24) & 0xFF);
}
inline int FCtrlSubKind(int code)
{
    return int((uint32_t(code) >> 8) & 0xFF);
}
inline int FCtrlLow(int code)
{
    return int(uint32_t(code) & 0xFF);
}

// The COM port number (1-4) of a serial switch's port bit.
int OlympusPortNumber(int portBit);
// "Olympus R23/24 Foot Switch COM%d" or "... USB" with the index when it is not 0.
std::string OlympusSwitchName(int code);
constexpr const char* kHidPedalName = "Infinity Foot Control";
// A name cut to the field's size.
std::string FCtrlFieldName(const std::string& name);

// The extended text of a device's errors: the code's four bytes in hex, then the name.
std::string FCtrlDeviceText(int code, const std::string& name);

// Joysticks compare by name (letter case ignored), other devices by code.
bool IsSameFCtrl(int codeA, const std::string& nameA, int codeB, const std::string& nameB);
// Joystick names compare without regard to letter case wherever they are matched.
bool IsSameJoystickName(const std::string& a, const std::string& b);
