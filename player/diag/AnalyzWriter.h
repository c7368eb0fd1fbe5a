// The buffered writer of the analyser's report and footer files: lines are gathered and go to
// the file in large writes, at least at every flush (the end of a phase, a stop, an error), so
// a report of millions of lines costs few system calls and keeps its order.
#pragma once
#include "File64.h"

#include <string>
#include <string_view>

class CAnalyzWriter {
public:
    CAnalyzWriter() = default;
    ~CAnalyzWriter();
    CAnalyzWriter(const CAnalyzWriter&) = delete;
    CAnalyzWriter& operator=(const CAnalyzWriter&) = delete;

    // Opens an existing file for writing, others' writes denied, at its end. On failure e
    // (when given) gets the cause.
    bool OpenAppend(const std::string& path, CFileException* e);
    bool IsOpen() const { return m_file.IsOpen(); }
    // Nothing when closed or for an empty text. Throws CFileException* like the file class.
    void Write(std::string_view text);
    void Write(const void* bytes, size_t count);
    void Flush();
    // Flushes and closes; throws on a failed write.
    void Close();
    // Closes without writing what is left (after a failure).
    void Abort();

private:
    static constexpr size_t kFlushAt = 256 * 1024;
    CFile64 m_file;
    std::string m_buf;
};
