// The automation server's registration: a D-Bus service file in the user's data folder, so the
// session bus starts the player for a client that calls "HvPlayerLib.HvPlayerCore".
#pragma once
#include <string>

constexpr const char* kAutomationServiceName = "HvPlayerLib.HvPlayerCore";

// $XDG_DATA_HOME/dbus-1/services/HvPlayerLib.HvPlayerCore.service; empty when unknown.
std::string AutomationServiceFilePath();
// Writes the file naming the program (started with "-Embedding") or removes it; removing a
// file that is not there succeeds. The file is written under a temporary name and renamed.
bool RegisterAutomationService(bool install, const std::string& programPath);
