// One registered toolbar: the buttons it can carry (from its toolbar resource), the ones it
// shows and in which order, whether it is visible and locked, its sizes at the screen's DPI
// level, and its window while a frame carries it. Copies (for the customisation dialog)
// take every field.
#pragma once
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CToolBarEx2;
class CToolBarMgr;
class CTipMap;
class QMainWindow;

class CDpiInfo;

// Button size of the toolbars at the screen's DPI level and scale.
QSize ToolBarButtonSize(const CDpiInfo& dpi);

class CToolBarItem {
public:
    struct Button {
        int cmd;   // 0 = separator
        int image; // index in the strip; -1 for a separator
        int tipId; // string ids from the frame's tip map
        int descId;
    };
    static constexpr int32_t kLayoutVersion = 1;

    CToolBarItem(const std::string& profile, CToolBarMgr* mgr, bool lockable);

    bool InitFromResource(int resourceId, int barId, const std::string& displayName, const CTipMap* tips,
        const std::vector<int>& excluded, int normalStrip, int disabledStrip, int menuBarIndex);
    // Attaches the window (null detaches) and builds its buttons.
    bool Create(QMainWindow* frame, CToolBarEx2* window);
    bool ApplyButtons();

    void Show(bool show);
    bool IsVisible();
    void SetLocked(bool locked);
    bool IsLocked();

    std::string OptionName() const { return "Toolbar-" + m_profile; }
    // Header (version, locked) and commands; returns the element count (below 3: no list).
    int LoadLayout(bool fromDefaults, std::vector<int32_t>& out) const;
    void LoadUserLayout();
    void RestoreDefault(bool keepState);
    void SaveLayout();
    void ShowAllButtons();
    void ResetPaired();
    static void NormalizeSeparators(std::vector<int>& cmds);
    bool IsDefaultState(const std::vector<int>& cmds);

    void ReadDockVisible();
    void SaveDockVisible() const;

    std::string GetTipText(int cmd) const;
    std::string GetDescText(int cmd) const;
    // The button's tip as the frame's tip map has it now (with its keys), else its tip string.
    std::string ToolTipOf(int cmd) const;
    int GetImageIndex(int cmd) const;
    QIcon GetButtonIcon(int cmd) const;
    bool HasCommand(int cmd) const;
    bool IsCommandShown(int cmd) const;
    int GetCurrentCmd(int index) const;

    void AddDropDown(int cmd, int styleBits);
    void SetColorMenuName(const std::string& name) { m_colorMenuName = name; }

    const std::string& DisplayName() const { return m_displayName; }
    const std::string& ProfileName() const { return m_profile; }
    const std::string& ColorMenuName() const { return m_colorMenuName; }
    const std::string& DockSection() const { return m_dockSection; }
    int ResourceId() const { return m_resourceId; }
    int BarId() const { return m_barId; }
    int MenuBarIndex() const { return m_menuBarIndex; }
    bool IsLockable() const { return m_lockable; }
    // The flags as the record holds them, without asking the window.
    bool LockedFlag() const { return m_locked; }
    bool VisibleFlag() const { return m_visible; }
    QSize ButtonSize() const { return m_buttonSize; }
    QSize ImageSize() const { return m_imageSize; }
    const std::vector<Button>& Buttons() const { return m_buttons; }
    std::vector<int> current; // commands shown, 0 = separator
    CToolBarEx2* Window() const { return m_window.data(); }

private:
    const Button* FindButton(int cmd) const;
    std::vector<int> DefaultLayoutCmds() const;
    QMainWindow* DockFrame() const;

    bool m_visible = true;
    bool m_locked = true;
    bool m_lockable;
    CToolBarMgr* m_mgr;
    std::string m_displayName;
    std::string m_profile;
    std::string m_dockSection;
    QSize m_buttonSize;
    QSize m_imageSize;
    std::vector<Button> m_buttons;
    std::vector<std::pair<int, int>> m_dropDowns;
    int m_barId = 0;
    int m_resourceId = 0;
    QPointer<CToolBarEx2> m_window;
    int m_normalStrip = 0;
    int m_disabledStrip = 0;
    int m_menuBarIndex = -1;
    const CTipMap* m_tips = nullptr;
    std::string m_colorMenuName;
};
