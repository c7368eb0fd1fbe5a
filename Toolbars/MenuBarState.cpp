#include "MenuBarState.h"

#include "MenuBarAltFilter.h"
#include "ToolBarStore.h"

#include <QMainWindow>
#include <charconv>
#include <cstdint>

namespace {

// A value that is not a plain non-negative number hides nothing.
uint32_t HiddenBits(const IToolBarStore& store)
{
    const std::string text = store.ReadText(kHideMenuOption, "0");
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > UINT32_MAX)
        return 0;
    return static_cast<uint32_t>(v);
}

bool ValidIndex(int n)
{
    return n >= 0 && n < 32;
}

} // namespace

bool IsMenuBarShown(const IToolBarStore& store, int frameIndex)
{
    return !ValidIndex(frameIndex) || !(HiddenBits(store) & (1u << frameIndex));
}

void ShowMenuBar(IToolBarStore& store, int frameIndex, QMainWindow* frame, bool show)
{
    if (!ValidIndex(frameIndex))
        return;
    uint32_t bits = HiddenBits(store);
    if (show)
        bits &= ~(1u << frameIndex);
    else
        bits |= 1u << frameIndex;
    store.WriteText(kHideMenuOption, std::to_string(bits));
    ApplyMenuBarVisibility(frame, show);
}

void ApplyMenuBarVisibility(QMainWindow* frame, bool show)
{
    if (frame)
        CMenuBarAltFilter::Of(frame)->SetHidden(!show);
}
