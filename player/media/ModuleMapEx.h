// The module map of the codec enumerations: the look-ups of CModuleMap, plus the distinct
// module paths named so far (at most 256, each cut to 259 characters).
#pragma once
#include "ExceptionText.h"

#include <string>
#include <vector>

class CModuleMapEx : public CModuleMap {
public:
    static constexpr size_t kMaxPaths = 256;
    static constexpr size_t kMaxPathLen = 259;

    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    friend void RmdAddModulePath(CModuleMapEx& map, const char* path);
    std::vector<std::string> m_paths;
};
