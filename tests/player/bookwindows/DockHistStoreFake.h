// Field histories kept in memory, by list name.
#pragma once
#include "HvkDockDef.h"

#include <map>
#include <string>
#include <vector>

// Serves histories from a public map that a test fills by option name, and ignores writes, so what
// a dialog records never changes later reads.
class DockHistStoreFake : public IHvkDockHistStore {
public:
    int GetOptStrList(const char* name, std::vector<std::string>* list, int) override
    {
        *list = lists[name];
        // An unknown name yields an empty list and 0.
        return int(list->size());
    }
    void AddOptStrMru(const char*, const std::string&, int, bool, bool) override { }
    void DeleteOpt(const char*, bool) override { }
    std::map<std::string, std::vector<std::string>> lists;
};
