/*
 * Gathers output in memory and hands it to the file when 256 KiB have collected, or on Flush or
 * Close. OpenAppend has to succeed first, because Write and Flush do nothing on a closed file.
 * Close writes the remainder, while Abort and the destructor drop it.
 */
#include "AnalyzWriter.h"

#include "FileException.h"

#include <algorithm>

CAnalyzWriter::~CAnalyzWriter()
{
    Abort();
}

bool CAnalyzWriter::OpenAppend(const std::string& path, CFileException* e)
{
    m_buf.clear();
    if (!m_file.Open(path, CFile64::modeWrite | CFile64::shareDenyWrite | CFile64::typeBinary, e))
        return false;
    try {
        m_file.SeekToEnd64();
    } catch (CFileException* ex) {
        if (e)
            *e = *ex;
        // The exception arrives as a heap object owned by this handler, so it is copied to e
        // before it is deleted.
        delete ex;
        m_file.Abort();
        return false;
    }
    return true;
}

void CAnalyzWriter::Write(std::string_view text)
{
    Write(text.data(), text.size());
}

void CAnalyzWriter::Write(const void* bytes, size_t count)
{
    if (!m_file.IsOpen() || count == 0)
        return;
    m_buf.append(static_cast<const char*>(bytes), count);
    if (m_buf.size() >= kFlushAt)
        Flush();
}

void CAnalyzWriter::Flush()
{
    if (!m_file.IsOpen() || m_buf.empty())
        return;
    // Emptied first: after a failed write the rest is dropped, not written twice.
    std::string pending;
    pending.swap(m_buf);
    m_buf.reserve(kFlushAt + 4096);
    for (size_t at = 0; at < pending.size();) {
        // Pieces of at most 1 GiB keep the count within 32 bits.
        const uint32_t n = uint32_t(std::min<size_t>(pending.size() - at, 1u << 30));
        m_file.Write(pending.data() + at, n);
        at += n;
    }
}

void CAnalyzWriter::Close()
{
    if (!m_file.IsOpen())
        return;
    try {
        Flush();
    } catch (...) {
        // A failed flush still leaves the file closed before the caller sees the exception.
        Abort();
        throw;
    }
    m_file.Close();
}

void CAnalyzWriter::Abort()
{
    m_buf.clear();
    if (m_file.IsOpen())
        m_file.Abort();
}
