// The search log of one find window: the engine appends on its worker thread while the window
// may read it, so every access takes the log's lock.
#pragma once
#include <mutex>
#include <string>

class CFFindTrace {
public:
    void Append(const std::string& text);
    std::string Text() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::string m_text;
};
