// The signature chunk "sign": two byte blocks, the signature data and the signature tail.
// XML from 21.00, binary below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CHvkBase;
class COneErrInfo;

struct structHvkSign {
    std::vector<uint8_t> data;
    std::vector<uint8_t> tail;
    void Reset()
    {
        data.clear();
        tail.clear();
    }
    bool IsEmpty() const { return data.empty() && tail.empty(); }
    bool operator==(const structHvkSign&) const = default;
};

class CHvkSign {
public:
    explicit CHvkSign(CHvkBase* pOwner = nullptr) : m_pOwner(pOwner) { }

    void Clear() { m_sign.Reset(); }
    void Assign(const structHvkSign& src) { m_sign = src; }
    void Set(const structHvkSign& src) { Assign(src); }
    void Replace(const structHvkSign& src)
    {
        Clear();
        Assign(src);
    }
    void Get(structHvkSign* pOut) const
    {
        if (pOut)
            *pOut = m_sign;
    }
    const structHvkSign& Data() const { return m_sign; }

    // The owner's version selects the encoding.
    bool ReadChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadChunkV(uint32_t version, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadOldChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    // Both blocks empty: success, out left empty.
    static bool BuildChunk(uint32_t version, const structHvkSign& sign, std::vector<uint8_t>& out, COneErrInfo* pErr);
    static void BuildOldChunk(const structHvkSign& sign, std::vector<uint8_t>& out);

    CHvkBase* m_pOwner;
    structHvkSign m_sign;
};

// Zeroes the checksum values of a binary position table chunk (flags 1 head, 2 data, 4 tail),
// so that signing does not cover them.
void MaskSignEntries(uint8_t* chunk, size_t length, uint32_t flags);
