// The history options: the options that hold a user's recent entries and last choices. They
// move to the user's own tree while the common store cannot be written.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The 50 names, in table order. Built from the option table on first use.
const std::vector<std::string>& HistOptNames();

// Builds the names; called once at start before any option is read (later calls do nothing).
void InitHistOptNames();

// True when the name is in the list, compared case-sensitively; an empty name or list gives
// false.
bool IsNameInList(std::string_view name, std::span<const std::string> list);
