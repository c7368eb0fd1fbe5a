// The text of the system sound report: a zero-terminated buffer that starts at 30000 bytes and
// doubles as it fills, always keeping 21 bytes free so that a failed growth can still end the
// text with " No enough memory.\r\n"; after that the rest is ignored.
#pragma once
#include <memory>
#include <string>

class CSysSndCont {
public:
    CSysSndCont();
    virtual ~CSysSndCont() = default;

    void Reset();
    void Append(const std::string& text);
    const char* GetText() const;
    int GetLength() const;
    bool IsOutOfMemory() const { return m_outOfMemory != 0; }

protected:
    // The new buffer of a growth; null when memory is short (tests override it).
    virtual std::unique_ptr<char[]> Allocate(int size);

private:
    std::unique_ptr<char[]> m_text;
    int m_capacity = 30000;
    int m_used = 0;
    int m_outOfMemory = 0;
};
