// The toolbar layouts ("Toolbar-<profile>"), the hidden menu bars ("ViewHideLineMenu") and the
// toolbar last customised ("ViewCustToolbar") kept in the player's options, in the active
// profile: they are exported and imported with the other settings. A toolbar layout that the options
// do not have yet is taken over from the application profile's "Toolbars" section, where older
// versions kept it.
#pragma once
#include "ToolBarStore.h"

class COptProf;

class COptToolBarStore : public IToolBarStore {
public:
    explicit COptToolBarStore(COptProf& opts) : m_opts(opts) { }
    bool ReadArray(const std::string& name, std::vector<int32_t>& out) const override;
    void WriteArray(const std::string& name, const std::vector<int32_t>& values) override;
    std::string ReadText(const std::string& name, const std::string& def) const override;
    void WriteText(const std::string& name, const std::string& value) override;

private:
    COptProf& m_opts;
    CProfileToolBarStore m_older;
};
