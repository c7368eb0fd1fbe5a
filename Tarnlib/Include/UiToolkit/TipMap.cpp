/*
 * Keeps one finished tip text per string id of a range and finds it by command through the virtual
 * id mappings. The mappings here return 0, so a derived class has to override them to tie commands
 * to ids. Init reads the raw strings and passes them to SetTip, which adds the current keys and
 * stores the result.
 */
#include "TipMap.h"

#include "AccelTable.h"
#include "HotKeys.h"
#include "StringTable.h"
#include "TimeText.h"

// Counts lead bytes and cuts in front of the first character too many: "aéb" with a limit of 2 is
// cut at byte 3, leaving "aé".
std::string CutToChars(const std::string& text, size_t maxChars)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lead byte starts a character; continuation bytes (10xxxxxx) belong to it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

int CTipMap::GetCmdFromTipId(int) const
{
    return 0;
}

int CTipMap::GetTipIdFromCmd(int) const
{
    return 0;
}

int CTipMap::GetDescIdFromCmd(int) const
{
    return 0;
}

void CTipMap::Init(int first, int last, const CAccelTable* accel, const CHotKeys* hotKeys)
{
    m_first = first;
    m_last = last;
    m_accel = accel;
    m_hotKeys = hotKeys;
    // Both ends are exclusive: 100 and 104 give three slots, for ids 101 to 103. Assigning also
    // clears the texts of an earlier call.
    m_slots.assign(last - first > 1 ? static_cast<size_t>(last - first - 1) : 0, std::string());
    for (int id = first + 1; id < last; ++id) {
        const int cmd = GetCmdFromTipId(id);
        const std::string tip = LoadTip(cmd);
        if (!tip.empty())
            SetTip(cmd, tip);
    }
}

// Id first + 1 maps to index 0. The pointer holds only until Init assigns the slots again.
std::string* CTipMap::Slot(int cmd)
{
    const int id = GetTipIdFromCmd(cmd);
    if (id <= m_first || id >= m_last)
        return nullptr;
    return &m_slots[static_cast<size_t>(id - m_first - 1)];
}

std::string CTipMap::LoadTip(int cmd) const
{
    const int id = GetTipIdFromCmd(cmd);
    if (id <= m_first || id >= m_last)
        return {};
    // Read as it stands: a tip with a parameter holds a "%s" that only SetTipParam fills.
    const char* text = FindStr(static_cast<unsigned>(id));
    return text ? CutToChars(text, kTipChars) : std::string();
}

const char* CTipMap::GetTip(int cmd) const
{
    const std::string* s = const_cast<CTipMap*>(this)->Slot(cmd);
    return s ? s->c_str() : nullptr;
}

void CTipMap::SetTip(int cmd, const std::string& text)
{
    std::string* s = Slot(cmd);
    if (!s)
        return;
    // The keys are added here, so text must come without them; a text read back with GetTip would
    // get them twice.
    const std::string accel = m_accel ? m_accel->GetKeyText(cmd) : std::string();
    const std::string hotKey = m_hotKeys ? m_hotKeys->GetKeyTextOfCmd(cmd, true) : std::string();
    *s = CutToChars(AppendTextDetails(false, text, accel, hotKey), kTipChars);
}

void CTipMap::SetTipParam(int cmd, const std::string& param)
{
    std::string text = LoadTip(cmd);
    // The table's text is never used as a printf format: only its "%s" takes the parameter.
    const size_t at = text.find("%s");
    // Replaces the two bytes of the first "%s" only, so a "%s" inside the parameter stays as text.
    // SetTip later cuts the whole, keys included, to kTipChars.
    if (at != std::string::npos)
        text.replace(at, 2, CutToChars(param, kTipChars));
    SetTip(cmd, CutToChars(text, kFormattedChars));
}
