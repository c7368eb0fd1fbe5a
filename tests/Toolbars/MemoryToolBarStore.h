// The toolbar options in memory, for the toolbar tests.
#pragma once
#include "ToolBarStore.h"

#include <map>

// Keeps arrays and texts in separate maps, so one name can hold both. The maps are public: tests
// preset values and read what was written. A missing name makes ReadArray return false and leave
// out untouched, and makes ReadText return def.
class MemoryToolBarStore : public IToolBarStore {
public:
    bool ReadArray(const std::string& name, std::vector<int32_t>& out) const override
    {
        auto it = values.find(name);
        if (it == values.end())
            return false;
        out = it->second;
        return true;
    }
    void WriteArray(const std::string& name, const std::vector<int32_t>& v) override { values[name] = v; }
    std::string ReadText(const std::string& name, const std::string& def) const override
    {
        auto it = texts.find(name);
        return it == texts.end() ? def : it->second;
    }
    void WriteText(const std::string& name, const std::string& value) override { texts[name] = value; }
    std::map<std::string, std::vector<int32_t>> values;
    std::map<std::string, std::string> texts;
};
