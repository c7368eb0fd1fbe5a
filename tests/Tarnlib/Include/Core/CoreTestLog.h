// A debug log that keeps what error objects write, for checking log blocks.
#pragma once
#include "MessError.h"
#include "ReleaseModeDebug.h"

#include <mutex>
#include <string>
#include <vector>

// Stores each text under a lock, so error objects on several threads may write to it, and reports
// itself as set up.
class FakeDebugLog : public IDebugLogTarget {
public:
    bool IsLogSetUp() const override { return true; }
    uint32_t WriteLog(const std::string& text, bool, bool) override
    {
        std::lock_guard lk(m_lock);
        m_lines.push_back(text);
        return 0;
    }
    // Returns a copy, so the caller can walk it while others still write.
    std::vector<std::string> Lines()
    {
        std::lock_guard lk(m_lock);
        return m_lines;
    }
    size_t CountContaining(const std::string& part)
    {
        size_t n = 0;
        // Goes through Lines() and takes no lock here, since std::mutex must not be locked twice
        // by one thread.
        for (const auto& l : Lines())
            if (l.find(part) != std::string::npos)
                ++n;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A log channel that keeps its texts.
class CollectSink : public CReleaseModeDebug {
public:
    void Output(int32_t flags, const char* text) override
    {
        lastFlags = flags;
        texts.emplace_back(text ? text : "");
    }
    std::vector<std::string> texts;
    // Stays -1 until the first Output call.
    int32_t lastFlags = -1;
};
