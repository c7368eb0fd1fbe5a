// Points the registry store at a fresh folder for the life of a test, so tests never touch the
// user's or the machine's settings and start from an empty registry.
#pragma once
#include "RegistryStore.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TempConfigRoot {
public:
    TempConfigRoot()
    {
        if (const char* prior = std::getenv("HVK_CONFIG_ROOT"))
            m_Prior = prior;
        std::string tmpl = (std::filesystem::temp_directory_path() / "hvkreg-XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            m_Dir = tmpl;
        ::setenv("HVK_CONFIG_ROOT", m_Dir.c_str(), 1);
        hvk::platform::regtest::CloseStores();
        hvk::platform::regtest::SetMachineReadOnly(-1);
        hvk::platform::regtest::FailWriteAfter(0);
    }
    ~TempConfigRoot()
    {
        hvk::platform::regtest::CloseStores();
        hvk::platform::regtest::SetMachineReadOnly(-1);
        hvk::platform::regtest::FailWriteAfter(0);
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
        if (m_Prior.empty())
            ::unsetenv("HVK_CONFIG_ROOT");
        else
            ::setenv("HVK_CONFIG_ROOT", m_Prior.c_str(), 1);
    }
    TempConfigRoot(const TempConfigRoot&) = delete;
    TempConfigRoot& operator=(const TempConfigRoot&) = delete;

    const std::string& Dir() const { return m_Dir; }

private:
    std::string m_Dir;
    std::string m_Prior;
};
