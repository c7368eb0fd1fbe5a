// The application profile: integers and texts by section and value name, as the window
// toolkit keeps placements and list layouts. Each section is a key below the product key of
// the current user's registry store ("Software\Varnel\HalvernPlayer\<section>"). Failures
// never reach the user: a read falls back to its default, a write reports false.
#pragma once
#include <string>

class CAppProfile {
public:
    // The key path of a section.
    static std::string SectionKey(const std::string& section);

    // The stored value, or the default when it is missing or unreadable.
    static int GetProfileInt(const std::string& section, const std::string& name, int def);
    static std::string GetProfileString(const std::string& section, const std::string& name, const std::string& def);
    // True when the value exists and was read.
    static bool ReadProfileInt(const std::string& section, const std::string& name, int* out);

    static bool WriteProfileInt(const std::string& section, const std::string& name, int value);
    static bool WriteProfileString(const std::string& section, const std::string& name, const std::string& value);
};
