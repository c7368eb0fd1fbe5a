// Room for n bytes that end exactly where a page the process may not read begins: a read past
// the end of a picture placed here ends the process instead of passing unseen.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t n)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_len = (n + page - 1) / page * page + page;
        void* p = mmap(nullptr, m_len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        m_base = static_cast<uint8_t*>(p);
        EXPECT_EQ(mprotect(m_base + m_len - page, page, PROT_NONE), 0);
        m_data = m_base + m_len - page - n;
        std::memset(m_data, 0x80, n);
    }
    ~GuardedBuffer() { munmap(m_base, m_len); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* Data() const { return m_data; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_len = 0;
};
