// The main frame's system-wide hot keys: the table its CHotKeys starts from, with the option
// that stores the user's keys and the option that turns them on.
#pragma once
#include "HotKeys.h"

#include <span>

constexpr const char* kHotKeysOption = "HKValue";
constexpr const char* kHotKeysUseOption = "HKUse";

std::span<const HotKeyDefault> MainFrameHotKeys();
