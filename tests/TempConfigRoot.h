// Points the registry store at a fresh folder for the life of a test, so tests never touch the
// user's or the machine's settings and start from an empty registry.
#pragma once
#include "ConfigRootFolder.h"
#include "RegistryStore.h"

#include <cstdlib>
#include <string>

class TempConfigRoot {
public:
    TempConfigRoot() : m_Prior(PriorRoot()), m_Folder("hvkreg-")
    {
        if (m_Folder.Dir().empty())
            ::setenv("HVK_CONFIG_ROOT", "", 1);
        hvk::platform::regtest::CloseStores();
        hvk::platform::regtest::SetMachineReadOnly(-1);
        hvk::platform::regtest::FailWriteAfter(0);
    }
    ~TempConfigRoot()
    {
        hvk::platform::regtest::CloseStores();
        hvk::platform::regtest::SetMachineReadOnly(-1);
        hvk::platform::regtest::FailWriteAfter(0);
        if (m_Prior.empty())
            ::unsetenv("HVK_CONFIG_ROOT");
        else
            ::setenv("HVK_CONFIG_ROOT", m_Prior.c_str(), 1);
    }
    TempConfigRoot(const TempConfigRoot&) = delete;
    TempConfigRoot& operator=(const TempConfigRoot&) = delete;

    const std::string& Dir() const { return m_Folder.Dir(); }

private:
    static std::string PriorRoot()
    {
        const char* prior = std::getenv("HVK_CONFIG_ROOT");
        return prior ? prior : "";
    }

    std::string m_Prior;
    ConfigRootFolder m_Folder; // removed after the stores are closed and the variable restored
};
