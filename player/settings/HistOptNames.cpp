/*
 * Collects the names of the history options from the option table once into a shared list, which
 * IsNameInList can search.
 */
#include "HistOptNames.h"

#include "OptTable.h"

#include <algorithm>

const std::vector<std::string>& HistOptNames()
{
    // Initialised by the first caller; concurrent first calls wait until the list is complete.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const OptDef& d : AllOptDefs())
            if (d.IsHistory())
                for (std::string& n : OptDefNames(d))
                    v.push_back(std::move(n));
        return v;
    }();
    return names;
}

void InitHistOptNames()
{
    (void)HistOptNames();
}

bool IsNameInList(std::string_view name, std::span<const std::string> list)
{
    if (name.empty() || list.empty())
        return false;
    return std::find(list.begin(), list.end(), name) != list.end();
}
