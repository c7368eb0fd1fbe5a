// Texts of the channel-activity dialogs.
#pragma once
#include <string>

constexpr unsigned IDS_CAD_RESTORE_DEFAULT = 60248; // "Restore Default"
constexpr unsigned IDS_CAD_INTERRUPT = 60290;       // "Interrupt"
constexpr unsigned IDS_CAD_ASK_INTERRUPT = 60544;   // "Do you want to interrupt the current operation?"
constexpr unsigned IDS_CAD_INTERRUPTED = 60909;     // "Detection was interrupted."
constexpr unsigned IDS_CAD_START = 60910;           // "Start Detection"
constexpr unsigned IDS_CAD_ASK_DELETE = 60911;
constexpr unsigned IDS_CAD_EXECUTED = 60912; // "Detection was executed. There are %d CAD bookmarks."
constexpr unsigned IDS_CAD_NOT_EXECUTED = 60913;
constexpr unsigned IDS_CAD_STOP_PLAYING = 60915;
constexpr unsigned IDS_CAD_JUMP_NOT_FOUND = 60916; // "The next activity in channel %s was not found."

std::string CadStr(unsigned id, ...);
