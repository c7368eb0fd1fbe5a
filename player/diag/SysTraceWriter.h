// How the system trace writes: stamped and plain writes, blocks, registry key dumps and the
// error line of a section that failed. Every write reaches the report's log at once, in order.
#pragma once
#include "RegDefs.h"

#include <string>

class CDebugProt;

class CSysTraceWriter {
public:
    explicit CSysTraceWriter(CDebugProt& log) : m_log(log) { }

    // With the log's time prefix.
    void Stamped(const std::string& text);
    void Plain(const std::string& text);
    // "\r\n" + text + "\r\n", stamped.
    void Block(const std::string& text);
    // The key's header line, then its values and subkeys, or "ERROR=%d, %s\r\n\r\n".
    void KeyDump(HKEY root, const std::string& path, bool sorted);
    // One line that begins with the error-site code.
    void ErrorLine(const char* site, const std::string& text);

    CDebugProt& Log() { return m_log; }

private:
    CDebugProt& m_log;
};
