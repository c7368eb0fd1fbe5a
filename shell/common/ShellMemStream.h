// The host's side of a shell library: an IStream over the bytes of one recording in memory,
// with a name, a reference count the host can read and, for tests, switches that make Stat,
// Read or Seek fail. Header only: hosts built apart from the libraries (the desktop extractor)
// take it with the interface header.
#pragma once
#include "HvkShellApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Serves a byte vector as a stream that can be read and positioned but not written. Read and Seek
// share pos, and Stat reports the size and, if wanted, the name. The fields are public so that a
// host can set the fail switches beforehand and look at refs and writes afterwards. The host owns
// the object, since Release only counts and never deletes.
class ShellMemStream final : public IStream {
public:
    explicit ShellMemStream(std::vector<uint8_t> bytes = {}, std::u16string name = u"")
        : bytes(std::move(bytes)), name(std::move(name))
    { }
    static std::vector<uint8_t> FileBytes(const std::string& path)
    {
        // A file that cannot be opened gives an empty vector, the same as an empty file.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }

    HRESULT QueryInterface(const IID*, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override
    {
        if (failRead)
            return E_FAIL;
        // Seek may leave pos beyond the end, where the subtraction would wrap around; n is 0 then.
        // With 10 bytes, pos 8 and count 4, n is 2.
        const size_t n = pos < bytes.size() ? std::min<size_t>(count, bytes.size() - pos) : 0;
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        if (read)
            *read = uint32_t(n);
        // A short read is S_FALSE, not an error, so callers have to look at the count as well.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, uint32_t, uint32_t*) override
    {
        // Counts the attempts, though each one is refused.
        ++writes;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        if (failSeek)
            return E_FAIL;
        const int64_t base = origin == STREAM_SEEK_SET ? 0
            : origin == STREAM_SEEK_CUR                ? int64_t(pos)
                                                       : int64_t(bytes.size());
        // Only a target before the start is refused, and pos then stays as it was. With 10 bytes,
        // a move of -4 from the end gives 6.
        if (base + move < 0)
            return E_INVALIDARG;
        pos = size_t(base + move);
        if (newPosition)
            *newPosition = pos;
        return S_OK;
    }
    HRESULT SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* out, uint32_t flag) override
    {
        if (failStat)
            return E_FAIL;
        // Also leaves pwcsName null when the caller asks for no name.
        std::memset(out, 0, sizeof *out);
        out->cbSize = bytes.size();
        if (flag != STATFLAG_NONAME) {
            // The copy belongs to the caller, who has to free it; the extra character is the
            // terminating null.
            out->pwcsName = static_cast<char16_t*>(std::malloc((name.size() + 1) * sizeof(char16_t)));
            std::memcpy(out->pwcsName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        }
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<uint8_t> bytes;
    std::u16string name;
    size_t pos = 0;
    // Starts at 1 for the host itself, so a library that has returned its references leaves 1
    // behind.
    uint32_t refs = 1;
    int writes = 0;
    bool failStat = false;
    bool failRead = false;
    bool failSeek = false;
};
