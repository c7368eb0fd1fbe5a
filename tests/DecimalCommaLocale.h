// A locale whose decimal separator is a comma, for tests that prove numbers are written and
// read the same whatever the user's locale. A fresh machine has none installed, so it is
// built with localedef into a private folder (LOCPATH) when the system lacks it.
#pragma once
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

class CDecimalCommaLocale {
public:
    // Sets the locale categories of `category` (LC_ALL, LC_NUMERIC, ...) to a French locale.
    explicit CDecimalCommaLocale(int category = LC_ALL) : m_category(category)
    {
        m_previous = std::setlocale(category, nullptr);
        m_ok = std::setlocale(category, "fr_FR.UTF-8") != nullptr;
        if (m_ok || std::system("command -v localedef >/dev/null 2>&1") != 0)
            return;
        m_built = std::filesystem::temp_directory_path() / ("hvkloc-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_built);
        const std::string cmd
            = "localedef -i fr_FR -f UTF-8 '" + (m_built / "fr_FR.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", m_built.c_str(), 1);
            m_ok = std::setlocale(category, "fr_FR.UTF-8") != nullptr;
        }
    }
    ~CDecimalCommaLocale()
    {
        std::setlocale(m_category, m_previous.c_str());
        if (!m_built.empty()) {
            unsetenv("LOCPATH");
            std::filesystem::remove_all(m_built);
        }
    }
    CDecimalCommaLocale(const CDecimalCommaLocale&) = delete;
    CDecimalCommaLocale& operator=(const CDecimalCommaLocale&) = delete;

    bool IsSet() const { return m_ok; }

private:
    int m_category;
    std::string m_previous;
    std::filesystem::path m_built;
    bool m_ok = false;
};
