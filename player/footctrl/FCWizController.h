// The decisions of the foot-control wizard, free of the toolkit: connecting the chosen
// device, the event capture with its prompts and pedal colours, and what Finish hands back.
// The pages show what it tells its view.
#pragma once
#include "FootMap.h"

#include <cstdint>
#include <string>
#include <vector>

class IFCWizMap;

// What the event page shows; the wizard's pages implement it, tests record it.
class IFCWizView {
public:
    virtual ~IFCWizView() = default;
    virtual void SetPrompt(const std::string& text) = 0;
    // Label 0 left, 1 middle, 2 right.
    virtual void SetLabelColor(int label, uint32_t rgb) = 0;
    virtual void SetStartText(const std::string& text) = 0;
    virtual void SetWizButtons(int flags) = 0;
    // A message of the string table; error: with the error icon, else the information icon.
    virtual void ShowMessage(unsigned strId, bool error) = 0;
    // The error box of the application's error object.
    virtual void ShowErrBox() = 0;
    // Posts a pedal message to the event page itself.
    virtual void PostToSelf(int w, int l) = 0;
};

// Wizard buttons.
namespace FCWizBtn {
constexpr int kBack = 1, kNext = 2, kFinish = 4, kDisabledFinish = 8;
}

class CFCWizController {
public:
    static constexpr uint32_t kGrey = 0x808080, kRed = 0xFF0000, kDarkRed = 0x800000;
    static constexpr int kReadError = 0xFFFF;
    static constexpr const char* kVirtualName = "VirtualFC";

    // values: the options page's current device and pedals; found: its device list.
    CFCWizController(IFCWizMap& map, IFCWizView& view, const FootWizValues& values, const std::vector<FCtrlList>& found,
        bool virtualFC);

    bool IsVirtual() const { return m_virtual; }
    // The device list as the device page shows it.
    std::vector<FCtrlList> DeviceEntries() const;
    // The entries to select on the device page.
    int DeviceToSelect() const;
    int PedalsToShow() const;
    // Next on the device page: false keeps the user there (the error box was shown).
    bool DeviceNext(int code, const std::string& name, int pedals);

    void ActActivate();
    // The Start/Stop button.
    void StartStop();
    void OnPedal(int w, int p);
    // Back, Next or Cancel on the event page.
    void ActLeave();
    int Pedals() const { return m_pedals; }
    bool IsCapturing() const { return m_capturing; }

    bool Succeeded() const { return m_success; }
    // Finish: the values handed back to the options page.
    FootWizValues Finish();
    int ControlId() const { return m_id; }

    // "Left", "Middle" or "Right" for pedal p of n pedals.
    static std::string PedalName(int pedals, int p);
    // The label (0-2) of pedal p of n pedals.
    static int PedalLabel(int pedals, int p);

private:
    void EndCapture(bool check);
    // The control failed: the error box with the text of strId before its own, the control gone.
    void ControlFailed(CMessError* err, const char* site, unsigned strId);

    IFCWizMap& m_map;
    IFCWizView& m_view;
    FootWizValues m_values;
    std::vector<FCtrlList> m_found;
    bool m_virtual;
    int m_id = 0;
    int m_pedals = 3;
    bool m_capturing = false;
    bool m_success = false;
};
