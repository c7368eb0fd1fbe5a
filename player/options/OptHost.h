// What the options dialog needs of the running program: its option set and the application's
// rules for writing it, the message and error boxes, help, the system hot keys, the device
// lists, the foot control and the test tone. The application implements it; tests use fakes.
#pragma once
#include <cstdint>
#include <string>

class CHotKeys;
class COpt;
class COptExt;
class CMainOpt;
class CMixerDevs;
class CSineTone;
class CWaveDevs;
class IFootMap;
class QWidget;

// Message-box types and answers as the program's boxes use them.
constexpr uint32_t kMbOk = 0x00;
constexpr uint32_t kMbYesNoCancel = 0x03;
constexpr uint32_t kMbYesNo = 0x04;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbDefButton2 = 0x100;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The folder values that the advanced general settings edit on the general page.
struct GenAdvValues {
    int foldTempType = 0;
    std::string foldTempThis;
    std::string tempAsked;
    int tempCreate = 0;
    int useIeProxy = 0;
};

class IOptHost {
public:
    virtual ~IOptHost() = default;

    virtual CMainOpt& AppOptions() = 0;
    // False when the common options may not be written; the reason is in g_MessErr.
    virtual bool CanWriteOpt() = 0;
    virtual bool IsMultiInstance() = 0;
    // Writes the application's option set; false with the reason in g_MessErr.
    virtual bool SaveOpt(bool force) = 0;
    // The error box of g_MessErr.
    virtual void MessErrBox() = 0;
    // A message box; the answer (kIdOk, kIdYes, ...).
    virtual int MessageBox(const std::string& text, uint32_t type) = 0;
    virtual void ShowHelp(unsigned context) = 0;

    // The application's hot-key table and the window that receives its keys (null: none).
    virtual CHotKeys* HotKeys() = 0;
    virtual QWidget* HotKeyWindow() = 0;

    // Device lists (null: none).
    virtual const CWaveDevs* WaveDevs() = 0;
    virtual const CMixerDevs* MixerDevs() = 0;

    // Foot control (null: none); the player view's connection id; the main frame's pedal
    // redirect switch.
    virtual IFootMap* FootMap() = 0;
    virtual int& ViewFCtrlId() = 0;
    virtual bool PedalRedirect() = 0;

    virtual std::string ProductName() = 0;
    // Plays the tone to its end; false when it could not be played.
    virtual bool PlayTone(const CSineTone& tone) = 0;
    // The advanced general settings; true when the user changed the values.
    virtual bool RunGenAdv(QWidget* parent, GenAdvValues& values) = 0;
    // The docket-fields page; null gives a page without settings in its place.
    virtual COptExt* CreateNotaPage(COpt* owner) { return (void)owner, nullptr; }
};
