// A private settings store for each test: the registry files and the lock files live in a
// fresh folder that is removed afterwards.
#pragma once
#include "MessError.h"
#include "RegistryStore.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class OptStoreEnv : public ::testing::Test {
public:
    // Public because the test files also build their key paths from it outside the class.
    static constexpr const char* kProduct = "Software\\Varnel\\HalvernPlayer";

protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterized tests have a slash in their names, which would otherwise create nested
        // folders.
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        m_dir = std::filesystem::temp_directory_path() / ("optstore-" + std::to_string(getpid()) + "-" + leaf);
        // Clears what an aborted run with the same process id may have left behind.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "run");
        // The XDG rules want the runtime folder accessible to its owner only.
        std::filesystem::permissions(m_dir / "run", std::filesystem::perms::owner_all);
        Save("HVK_CONFIG_ROOT", m_dir.string());
        Save("XDG_RUNTIME_DIR", (m_dir / "run").string());
        // Stores still open from an earlier test would keep using its folder, so they are closed
        // once the new paths are set.
        hvk::platform::regtest::CloseStores();
        hvk::platform::regtest::SetMachineReadOnly(0);
        g_MessErr.Clear();
    }

    void TearDown() override
    {
        // These switches are global and would otherwise affect the next test.
        hvk::platform::regtest::FailWriteAfter(0);
        hvk::platform::regtest::SetMachineReadOnly(-1);
        hvk::platform::regtest::CloseStores();
        for (const auto& [name, old] : m_saved) {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        g_MessErr.Clear();
        // Comes after CloseStores, so no open store is using the folder when it is removed.
        std::filesystem::remove_all(m_dir);
    }

    static hvk::platform::RegKey Hkcu() { return hvk::platform::RegCurrentUser(); }
    static hvk::platform::RegKey Hklm() { return hvk::platform::RegLocalMachine(); }

private:
    void Save(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        // The flag tells a variable that was unset from one that was empty, so TearDown can unset
        // it again.
        m_saved.emplace_back(name, std::make_pair(old != nullptr, std::string(old ? old : "")));
        setenv(name, value.c_str(), 1);
    }

    std::filesystem::path m_dir;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};
