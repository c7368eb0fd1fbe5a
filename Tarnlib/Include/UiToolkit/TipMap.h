// The tool-tip texts of a frame's commands: one short text per command of a range of string
// ids, the command's tip followed by its shortcut and its system-wide hot key, so that the
// tips show the keys assigned now. A frame derives from it to tie commands to tip strings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAccelTable;
class CHotKeys;

// The first maxChars characters of a UTF-8 text; never cuts inside a character.
std::string CutToChars(const std::string& text, size_t maxChars);

class CTipMap {
public:
    static constexpr size_t kTipChars = 79;
    static constexpr size_t kFormattedChars = 159;

    virtual ~CTipMap() = default;
    virtual int GetCmdFromTipId(int tipId) const;
    virtual int GetTipIdFromCmd(int cmd) const;
    virtual int GetDescIdFromCmd(int cmd) const;

    // Fills a slot for every string id strictly between first and last; may be called again
    // after the keys change. hotKeys may be null.
    void Init(int first, int last, const CAccelTable* accel, const CHotKeys* hotKeys);
    // The command's tip string; empty when its tip id lies outside the range.
    std::string LoadTip(int cmd) const;
    // Null when the command's tip id lies outside the range.
    const char* GetTip(int cmd) const;
    void SetTip(int cmd, const std::string& text);
    // The tip string is a format with one "%s" that takes the parameter.
    void SetTipParam(int cmd, const std::string& param);

private:
    std::string* Slot(int cmd);

    std::vector<std::string> m_slots;
    int m_first = 0;
    int m_last = 0;
    const CAccelTable* m_accel = nullptr;
    const CHotKeys* m_hotKeys = nullptr;
};
