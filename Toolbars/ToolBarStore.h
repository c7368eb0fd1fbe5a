// Where the toolbar layouts are kept: arrays of 32-bit values under the option names
// "Toolbar-" followed by a toolbar's profile name. The application hands the manager its
// option set; without one the layouts go to the application profile.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IToolBarStore {
public:
    virtual ~IToolBarStore() = default;
    // False when the option is missing or unreadable.
    virtual bool ReadArray(const std::string& name, std::vector<int32_t>& out) const = 0;
    virtual void WriteArray(const std::string& name, const std::vector<int32_t>& values) = 0;
    // Text options beside the layouts (the toolbar last picked for customising); def when
    // missing.
    virtual std::string ReadText(const std::string& name, const std::string& def) const = 0;
    virtual void WriteText(const std::string& name, const std::string& value) = 0;
};

// The arrays as comma-separated texts in the application profile's "Toolbars" section.
class CProfileToolBarStore : public IToolBarStore {
public:
    bool ReadArray(const std::string& name, std::vector<int32_t>& out) const override;
    void WriteArray(const std::string& name, const std::vector<int32_t>& values) override;
    std::string ReadText(const std::string& name, const std::string& def) const override;
    void WriteText(const std::string& name, const std::string& value) override;
};
