// Explicit little-endian access to the byte layouts of a recording. Records are never read by
// casting structures: every field is taken at its offset, and every read is checked against the
// end of the buffer first, because the bytes come from files that may be damaged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace HvkLe {

inline uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p)
{
    return int32_t(U32(p));
}
inline uint64_t U64(const uint8_t* p)
{
    return uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32);
}
inline int64_t I64(const uint8_t* p)
{
    return int64_t(U64(p));
}

inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace HvkLe

// Sequential reader over a byte range. A read that would pass the end fails and leaves the
// position unchanged, so callers test each field and stop at the first failure.
class CHvkByteReader {
public:
    CHvkByteReader(const uint8_t* data, size_t size) : m_p(data), m_size(data ? size : 0) { }

    size_t Pos() const { return m_pos; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Here() const { return m_p + m_pos; }
    bool Has(size_t n) const { return n <= Remaining(); }

    bool Skip(size_t n)
    {
        if (!Has(n))
            return false;
        m_pos += n;
        return true;
    }
    bool U16(uint16_t& v) { return Take(2) && (v = HvkLe::U16(m_p + m_pos - 2), true); }
    bool U32(uint32_t& v) { return Take(4) && (v = HvkLe::U32(m_p + m_pos - 4), true); }
    bool I32(int32_t& v) { return Take(4) && (v = HvkLe::I32(m_p + m_pos - 4), true); }
    bool U64(uint64_t& v) { return Take(8) && (v = HvkLe::U64(m_p + m_pos - 8), true); }
    bool I64(int64_t& v) { return Take(8) && (v = HvkLe::I64(m_p + m_pos - 8), true); }
    bool Bytes(void* out, size_t n)
    {
        if (!Has(n))
            return false;
        if (n)
            std::memcpy(out, m_p + m_pos, n);
        m_pos += n;
        return true;
    }
    // A zero-terminated text: the bytes up to the first zero, which must lie inside the range;
    // the position moves past the zero.
    bool CString(std::string& out)
    {
        const void* z = Remaining() ? std::memchr(m_p + m_pos, 0, Remaining()) : nullptr;
        if (!z)
            return false;
        size_t n = static_cast<const uint8_t*>(z) - (m_p + m_pos);
        out.assign(reinterpret_cast<const char*>(m_p + m_pos), n);
        m_pos += n + 1;
        return true;
    }

private:
    bool Take(size_t n)
    {
        if (!Has(n))
            return false;
        m_pos += n;
        return true;
    }
    const uint8_t* m_p;
    size_t m_size;
    size_t m_pos = 0;
};

// Growing little-endian writer, used to build chunks and the head block.
class CHvkByteWriter {
public:
    std::vector<uint8_t>& Buf() { return m_buf; }
    const std::vector<uint8_t>& Buf() const { return m_buf; }
    size_t Size() const { return m_buf.size(); }

    void U16(uint16_t v)
    {
        Grow(2, [&](uint8_t* p) { HvkLe::PutU16(p, v); });
    }
    void U32(uint32_t v)
    {
        Grow(4, [&](uint8_t* p) { HvkLe::PutU32(p, v); });
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U64(uint64_t v)
    {
        Grow(8, [&](uint8_t* p) { HvkLe::PutU64(p, v); });
    }
    void I64(int64_t v) { U64(uint64_t(v)); }
    void U8(uint8_t v) { m_buf.push_back(v); }
    void Bytes(const void* p, size_t n)
    {
        if (n)
            m_buf.insert(m_buf.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    }
    void Text(std::string_view s) { Bytes(s.data(), s.size()); }
    void CString(std::string_view s)
    {
        Text(s);
        U8(0);
    }
    void PatchU32(size_t at, uint32_t v) { HvkLe::PutU32(m_buf.data() + at, v); }

private:
    template<class F> void Grow(size_t n, F put)
    {
        size_t at = m_buf.size();
        m_buf.resize(at + n);
        put(m_buf.data() + at);
    }
    std::vector<uint8_t> m_buf;
};

// Overflow-checked arithmetic on the 64-bit sizes and offsets read from a file.
inline bool HvkAddU64(uint64_t a, uint64_t b, uint64_t& sum)
{
    return !__builtin_add_overflow(a, b, &sum);
}
