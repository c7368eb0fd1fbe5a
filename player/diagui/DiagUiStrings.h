// Texts of the debug dialogs.
#pragma once
#include "UiStrings.h"

namespace DiagUiStr {
constexpr unsigned kAnErrorOccurred = 62200;
constexpr unsigned kCreateSysFile = 62201;
constexpr unsigned kCreatingSysFile = 62202;
constexpr unsigned kDebug = 62203;
constexpr unsigned kGeneralTrace = 62204;
constexpr unsigned kSysInfo = 62205;
constexpr unsigned kStoreGeneralTrace = 62206;
} // namespace DiagUiStr

// The text of one of these ids (or of the toolkit's shared ones) as a QString.
QString DiagUiText(unsigned id);
