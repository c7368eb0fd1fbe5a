// Test fixtures: a private temporary folder removed with its content, and an environment
// variable set for a scope.
#pragma once
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/hvk-files-XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp");
        m_dir = tmpl;
    }
    ~TempDir()
    {
        // Permissions come first: rm cannot empty a folder that a test left without write access.
        std::string cmd = "chmod -R u+rwx '" + m_dir + "' 2>/dev/null; rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    // A copy would remove the same folder a second time, while the first object may still use it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& rel) const { return m_dir + "/" + rel; }

private:
    std::string m_dir;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    // Empty when the variable was not set, which differs from set to an empty text; the destructor
    // then unsets it.
    std::optional<std::string> m_old;
};
