// The position table of a recording: audio length and the points that map times to data
// positions. Only its audio length is held so far; the table chunk itself is read elsewhere.
#pragma once
#include <cstdint>

class CHvkBase;

class CHvkTabl {
public:
    explicit CHvkTabl(CHvkBase* pOwner = nullptr) : m_pOwner(pOwner) {}

    uint64_t GetAudioLen() const { return m_nAudioLen; }
    void SetAudioLen(uint64_t n) { m_nAudioLen = n; }

    CHvkBase* m_pOwner;
    uint64_t m_nAudioLen = 0; // audio bytes of one channel
};
