// The position table chunk "tabl": points pairing play times with data positions, taken at a
// fixed step, and the audio length. Binary files from 6.02 to 20.99 also carry the three
// checksum values there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CHvkBase;
class COneErrInfo;

struct HvkTablItem {
    uint64_t nTimeMs = 0; // stored as 32 bits
    int64_t nDataPos = 0; // bytes from the data start
    bool operator==(const HvkTablItem&) const = default;
};

struct structHvkTabl {
    uint64_t nAudioLen = 0; // bytes of one channel
    uint32_t nPosStep = 0;  // seconds between points; 0 marks an invalid table
    std::vector<HvkTablItem> items;

    void ClearItems() { items.clear(); }
    void Assign(const structHvkTabl& o) { *this = o; }
    bool operator==(const structHvkTabl&) const = default;
};

class CHvkTabl {
public:
    explicit CHvkTabl(CHvkBase* pOwner = nullptr) : m_pOwner(pOwner) { }
    CHvkTabl(const CHvkTabl& o) : m_pOwner(nullptr), m_tabl(o.m_tabl) { }
    CHvkTabl& operator=(const CHvkTabl& o)
    {
        m_tabl = o.m_tabl;
        return *this;
    }

    uint64_t GetAudioLen() const { return m_tabl.nAudioLen; }
    void SetAudioLen(uint64_t n) { m_tabl.nAudioLen = n; }
    void Clear() { m_tabl = structHvkTabl(); }
    void Get(structHvkTabl* pOut) const
    {
        if (pOut)
            pOut->Assign(m_tabl);
    }
    void Set(const structHvkTabl& in) { m_tabl.Assign(in); }
    void Replace(const structHvkTabl& in)
    {
        Clear();
        Set(in);
    }
    const structHvkTabl& Data() const { return m_tabl; }

    // The last point at or below pos: pos becomes its data position, the result its time in
    // seconds; 0 and 0 when there is none.
    double FindByPos(int64_t& pos) const;

    // A whole chunk; from 21.00 the XML form, below the binary one. The checksum outs may be null.
    static bool ReadChunk(uint32_t version, uint32_t channels, const uint8_t* chunk, size_t size, structHvkTabl* pTabl,
        uint32_t* pHead, uint32_t* pData, uint32_t* pTail, COneErrInfo* pErr);
    static bool ReadOldChunk(uint32_t version, uint32_t channels, const uint8_t* chunk, size_t size,
        structHvkTabl* pTabl, uint32_t* pHead, uint32_t* pData, uint32_t* pTail, COneErrInfo* pErr);
    // The XML form; an empty table gives no chunk (out left empty) and success.
    static bool BuildChunk(const structHvkTabl& tabl, std::vector<uint8_t>& out, COneErrInfo* pErr);
    // The binary form; *pTailPos receives the position of the tail checksum value inside the
    // chunk (0 below 6.02, where there is none).
    static void BuildOldChunk(uint32_t version, uint32_t channels, const structHvkTabl& tabl, uint32_t headSum,
        uint32_t dataSum, std::vector<uint8_t>& out, size_t* pTailPos);

    CHvkBase* m_pOwner;
    structHvkTabl m_tabl;
};
