// Small helpers of the log tests: a private temporary folder, file contents, counting.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace logtest {

// Owns a folder for the life of the object and removes it with all its contents at the end.
// Declare it before objects that keep files open inside, so that they are destroyed first.
class TempDir {
public:
    TempDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/hvklog_XXXXXX";
        // mkdtemp writes the final name over the X characters in place. On failure path_ stays
        // empty and the destructor removes nothing.
        if (mkdtemp(templ.data()))
            path_ = templ;
    }
    ~TempDir()
    {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path)
{
    // Binary mode keeps each \r\n intact; a file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so a following read sees all the
    // bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The search advances by the
// length of what, which must not be empty.
inline size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

// Points the per-user state folder (home of the hidden log) at a test folder.
class ScopedStateHome {
public:
    explicit ScopedStateHome(const std::string& dir)
    {
        const char* old = std::getenv("XDG_STATE_HOME");
        // Tells an unset variable from an empty one, so the destructor restores the exact state.
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
    }
    ~ScopedStateHome()
    {
        if (had_)
            setenv("XDG_STATE_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }

private:
    bool had_ = false;
    std::string old_;
};

} // namespace logtest
