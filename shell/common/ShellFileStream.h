// The host's side of a shell library: an IStream over a recording on disk, read where the
// library asks and never held whole, so a host's memory does not grow with the recording (one
// of several gigabytes included). Read-only; 64-bit positions. Header only, like
// ShellMemStream.h: hosts built apart from the libraries (the desktop extractor) take it with
// the interface header.
#pragma once
#include "HvkShellApi.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class ShellFileStream final : public IStream {
public:
    explicit ShellFileStream(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) { }
    ~ShellFileStream()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ShellFileStream(const ShellFileStream&) = delete;
    ShellFileStream& operator=(const ShellFileStream&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Back to the start, for the next library that reads the same file.
    void Rewind() { m_pos = 0; }

    HRESULT QueryInterface(const IID*, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The host owns the object: the counts are kept but never delete it.
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }
    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override
    {
        if (read)
            *read = 0;
        if (m_fd < 0)
            return E_FAIL;
        uint32_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd, static_cast<char*>(buffer) + done, count - done, off_t(m_pos));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return E_FAIL;
            if (n == 0)
                break;
            done += uint32_t(n);
            m_pos += uint64_t(n);
        }
        if (read)
            *read = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, uint32_t, uint32_t*) override { return STG_E_ACCESSDENIED; }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        struct stat st { };
        if (m_fd < 0 || (origin == STREAM_SEEK_END && ::fstat(m_fd, &st) != 0))
            return E_FAIL;
        const int64_t base = origin == STREAM_SEEK_SET ? 0
            : origin == STREAM_SEEK_CUR                ? int64_t(m_pos)
                                                       : int64_t(st.st_size);
        if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move))
            return E_INVALIDARG;
        m_pos = uint64_t(base + move);
        if (newPosition)
            *newPosition = m_pos;
        return S_OK;
    }
    HRESULT SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* out, uint32_t) override
    {
        struct stat st { };
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
            return E_FAIL;
        std::memset(out, 0, sizeof *out);
        out->cbSize = uint64_t(st.st_size);
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    int m_fd;
    uint64_t m_pos = 0;
    uint32_t m_refs = 1;
};
