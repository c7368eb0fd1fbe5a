#include "ToolBarResources.h"

namespace {
constexpr int kMain[] = {32768, 32803, 32772, 32771, 32774, 32775, 32776, 32778, 32779, 32790, 32802, 32822, 32812,
    32819, 32815, 32810, 32825, 32828, 32852, 32853, 32841};
constexpr int kBookmarks[] = {32868, 32882, 32876, 32871, 32872, 32883, 32869, 32870, 32873, 32885, 32886, 32887, 32888,
    32880, 32865, 32863, 32864};
constexpr int kMenuBar[] = {33085};
} // namespace

std::span<const int> ToolBarResourceItems(int resourceId)
{
    switch (resourceId) {
    case IDR_MAINFRAME_BAR: return kMain;
    case IDR_BOOKMARK_BAR: return kBookmarks;
    case IDR_MENU_BAR: return kMenuBar;
    default: return {};
    }
}
