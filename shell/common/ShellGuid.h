// GUIDs as the shell libraries write and read them: the registry form "{8-4-4-4-12}" in upper
// case, the log form without braces, and the comparison.
#pragma once
#include "HvkShellApi.h"

#include <string>

bool GuidEqual(const GUID& a, const GUID& b);
// "{6F3B81D4-2E95-47A0-B6C8-D19A4E70325B}".
std::string GuidToText(const GUID& g);
// "6F3B81D4-2E95-47A0-B6C8-D19A4E70325B".
std::string GuidToLogText(const GUID& g);
// Parses the registry form (case-insensitive); false for anything else.
bool GuidFromText(const std::string& text, GUID* out);
