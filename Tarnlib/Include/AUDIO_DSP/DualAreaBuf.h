// Byte queue of fixed capacity made of two equal areas: data runs from the read position to
// the end of the read area's data and continues at the start of the other area.
#pragma once

#include <cstdint>
#include <vector>

class CDualAreaBuf {
public:
    void Alloc(uint32_t capacity);
    // Appends len bytes (zeros without data). The caller never holds more than one capacity.
    void Write(const uint8_t* data, uint32_t len);
    uint32_t Read(uint8_t* dst, uint32_t offset, uint32_t len) const;
    void Consume(uint32_t len);
    void Reset();
    void Free();

    uint32_t GetCapacity() const { return m_cap; }
    uint32_t GetHeld() const;
    bool IsAllocated() const { return m_cap != 0; }

private:
    std::vector<uint8_t> m_area[2];
    int m_readArea = 0;
    uint32_t m_readPos = 0;
    uint32_t m_cap = 0;
    uint32_t m_count[2] = {0, 0};
};
