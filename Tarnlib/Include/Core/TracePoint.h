// Scope trace record kept on the stack by the functions of the base library and many others.
// A stack reader recognises a record by its state magic and its file-name check; the fields
// below are read at fixed offsets, so their order and widths must not change. Records of one
// thread are also linked (newest first) so the crash report can list them without scanning.
#pragma once
#include <cstddef>
#include <cstdint>

class CReleaseModeDebug;

class CTracePoint {
public:
    static constexpr uint32_t kLive = 0xA4B32A1Cu;
    static constexpr uint32_t kEnded = 0x1B272E7Bu;
    static constexpr uint32_t kMaxNameLen = 259;

    // path: the source file as the compiler spells it (a constant string); len its length.
    // A longer path is kept by its last kMaxNameLen characters.
    CTracePoint(const char* path, size_t len, uint32_t line) noexcept;
    ~CTracePoint();
    CTracePoint(const CTracePoint&) = delete;
    CTracePoint& operator=(const CTracePoint&) = delete;

    uint32_t State() const noexcept { return m_state; }
    uint32_t Line() const noexcept { return m_line; }
    const void* CodeAddress() const noexcept { return m_code; }
    uint64_t Data() const noexcept { return m_data; }
    const char* FileName() const noexcept { return m_file; }
    uint32_t NameLength() const noexcept { return m_nameLen; }
    // Part of the path behind its last '/' or '\\'.
    const char* FileNamePart() const noexcept;
    // The next older live record of the same thread, or null.
    const CTracePoint* Older() const noexcept { return m_older; }

    // Newest live record of the calling thread, or null.
    static const CTracePoint* Current() noexcept;
    // True when the 40 bytes at p hold a live or ended record whose file name passes the
    // length check. Unreadable memory (at p or behind the name pointer) gives false, never a
    // fault, so stack readers may probe any slot.
    static bool LooksLikeRecord(const void* p) noexcept;
    // When a record begins at slot, prints through sink (flags passed on)
    // "%s%s %s %u %X.%08X D=%llu=%llX": label, "Enter" (live) or "Leave" (ended), file-name
    // part, line, the code address as two 32-bit halves, the data value twice; returns true.
    // Otherwise prints nothing and returns false.
    static bool Describe(const void* slot, int32_t flags, const char* label, CReleaseModeDebug* sink);
    // A record as ReadAt copies it.
    struct Copy {
        uint32_t state = 0;
        uint32_t line = 0;
        uint64_t code = 0;
        uint64_t data = 0;
        const char* namePart = ""; // into path
        char path[kMaxNameLen + 1] = {};
    };
    // 1 (and out filled, when given) when p is one of the calling thread's live records, else
    // 0. The thread's own chain is searched, so p is compared, never read.
    static int ReadAt(const void* p, Copy* out) noexcept;
    // One line per live record of the calling thread, newest first: "%s %u" (file-name part,
    // line), or "%s %u D=%llu=%llX" when the record carries a data value.
    static void PrintStack(int32_t flags, CReleaseModeDebug* sink);
    // Copies n bytes from addr into out; false when any of them cannot be read.
    static bool SafeRead(const void* addr, void* out, size_t n) noexcept;

private:
    uint32_t m_state;           // offset 0
    uint32_t m_line;            // offset 4
    const void* m_code;         // offset 8
    uint64_t m_data;            // offset 16
    const char* m_file;         // offset 24
    uint32_t m_nameLen;         // offset 32
    const CTracePoint* m_older; // offset 40: our thread chain, past the 40 bytes readers use
};

static_assert(sizeof(void*) == 8, "the trace record layout assumes 64-bit pointers");

// Places a record for the enclosing scope.
#define HVK_TRACE_CAT2(a, b) a##b
#define HVK_TRACE_CAT(a, b) HVK_TRACE_CAT2(a, b)
#define HVK_TRACE() CTracePoint HVK_TRACE_CAT(hvkTrace_, __LINE__)(__FILE__, sizeof(__FILE__) - 1, __LINE__)
