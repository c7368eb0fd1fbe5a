/*
 * Stores blocks of bytes in fixed-size areas that stay in memory while buffers suffice and spill
 * to the file otherwise. WriteBlk appends to the current write area and returns an id built from
 * area and offset; ReadBlk and FreeBlk take that id, and an area is reused once its last block is
 * freed. ReadArInMem brings an area into slot 0, writing another one out first when needed. The
 * area lock guards slots, areas and counters; the file lock covers transfers, and the two are
 * never held together. A slot's non-zero tag marks a transfer in progress while the area lock is
 * released.
 */
#include "IntermReusFile.h"

#include "FileException.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "Win32Error.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int32_t kEFail = int32_t(0x80004005u);
constexpr int32_t kErrInvalidBlock = 9;
constexpr uint32_t kDefaultAreaSize = 512 * 1024;
// Lock waits, writes and reads are logged as long only above this many milliseconds; exactly 16 is
// not reported.
constexpr int64_t kLongMs = 16;

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

unsigned ThreadId()
{
    return unsigned(gettid());
}

// Thins out the retry messages: with the limits used below, WriteBlk logs attempts 8, 16, 32 and
// so on, ReadArInMem 16, 32 and so on.
bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Init points both sinks at this object, so nothing is formatted or printed until SetLogSinks
// supplies others.
bool Silent(const CReleaseModeDebug* sink)
{
    return sink == &g_ReleaseModeDebProt;
}

} // namespace

// One slot more than the requested memory areas is set up, because the last slot is reserved for
// the spare buffer.
CIntermReusFile::CIntermReusFile(uint32_t areaSize, int memoryAreas, uint32_t flags, int buffersAtOnce)
{
    Init(areaSize, (memoryAreas < 1 ? 1 : memoryAreas) + 1, flags, buffersAtOnce);
}

CIntermReusFile::CIntermReusFile(uint32_t areaSize, uint32_t flags)
{
    Init(areaSize, 3, flags, 2);
}

CIntermReusFile::CIntermReusFile()
{
    Init(kDefaultAreaSize, 3, 0, 2);
}

CIntermReusFile::~CIntermReusFile()
{
    ReleaseMemory();
}

// Returns null on failure instead of MAP_FAILED, so callers need only one test. The area lock is
// not taken here.
uint8_t* CIntermReusFile::AllocArea() const
{
    void* p = mmap(nullptr, m_areaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// The size passed to munmap must be the one used for the mapping, so m_areaSize may not change
// while buffers exist.
void CIntermReusFile::FreeArea(uint8_t* p) const
{
    if (p)
        munmap(p, m_areaSize);
}

// The spare may also sit in a slot when it is lent. The loop therefore skips it and it is freed
// once, afterwards.
void CIntermReusFile::ReleaseMemory()
{
    for (auto& s : m_slots) {
        if (s.buffer && s.buffer != m_spare)
            FreeArea(s.buffer);
        s.buffer = nullptr;
    }
    FreeArea(m_spare);
    m_spare = nullptr;
    m_spareLent = false;
    m_slots.clear();
}

void CIntermReusFile::Init(uint32_t areaSize, int slotCount, uint32_t flags, int buffersAtOnce)
{
    // Must come before m_areaSize is changed, since old buffers are unmapped with the old size.
    ReleaseMemory();
    // Rounds up to a multiple of 64 KiB in 64-bit arithmetic, so large sizes cannot wrap: 100000
    // becomes 131072, while 524288 stays as it is.
    const uint64_t rounded = (uint64_t(areaSize) + 65535) & ~uint64_t(65535);
    if (rounded > 0x80000000ull) // the offset part of a block id is 32 bits
        throw std::bad_alloc();
    m_areaSize = uint32_t(rounded);
    m_slotCount = slotCount < 2 ? 2 : slotCount;
    // At least one buffer and at most m_slotCount - 1, which leaves the spare its slot: with 5
    // slots, a request for 9 gives 4.
    m_buffersInUse = buffersAtOnce < 1 ? 1 : (buffersAtOnce > m_slotCount - 1 ? m_slotCount - 1 : buffersAtOnce);
    m_flags = flags;
    m_detail = m_warning = &g_ReleaseModeDebProt;
    m_areas.assign(size_t(m_slotCount), CIRF_AreaDef {});
    m_slots.assign(size_t(m_slotCount), Slot {});
    for (int k = 0; k < m_buffersInUse; ++k) {
        m_slots[k].buffer = AllocArea();
        if (!m_slots[k].buffer) {
            // Init runs inside the constructors, and a constructor that throws gets no destructor
            // call, so the buffers made so far are released here.
            ReleaseMemory();
            throw std::bad_alloc();
        }
    }
    // The spare decides what a failed write-out means: with it the unwritten area stays in memory,
    // without it the area's blocks are lost.
    if (!(m_flags & flagNoSpare)) {
        m_spare = AllocArea();
        if (!m_spare) {
            ReleaseMemory();
            throw std::bad_alloc();
        }
    }
    AreaLock lock(m_areaLock);
    FreeAllLocked();
}

void CIntermReusFile::SetLogSinks(CReleaseModeDebug* detail, CReleaseModeDebug* warning)
{
    AreaLock lock(m_areaLock);
    m_detail = detail ? detail : &g_ReleaseModeDebProt;
    m_warning = warning ? warning : &g_ReleaseModeDebProt;
}

// Throws a pointer to a heap object. Whoever catches it must release it, as ReadBlk does with
// Delete().
void CIntermReusFile::Throw(int cause, int32_t osError) const
{
    throw new CFileException(cause, osError, m_strFileName);
}

// The first try_lock keeps the uncontended case free of clock calls; only a wait that really
// happened is measured.
void CIntermReusFile::TimedLock(AreaLock& lock, const char* place, const char* what) const
{
    if (lock.try_lock())
        return;
    const auto t0 = Clock::now();
    lock.lock();
    const int64_t ms = MsSince(t0);
    // The warning sink is set once, before use: it may be read without the area lock.
    if (ms > kLongMs && !Silent(m_warning))
        m_warning->Print(0, "Thr %X. %s: %s - %u ms", ThreadId(), place, what, unsigned(ms));
}

void CIntermReusFile::Lock(AreaLock& lock, const char* place) const
{
    TimedLock(lock, place, "CritSect.Lock()");
}

// The place text also selects the lock name for the log, so the literal compared here must match
// the one ReadArInMem passes.
void CIntermReusFile::LockFile(std::unique_lock<std::mutex>& lock, const char* place) const
{
    TimedLock(lock, place,
        std::strcmp(place, "CIntermReusFile::-uReadWriteNow") == 0 ? "m_CritSectIRF_file.Lock()" : "cslFile.Lock()");
}

// Zero means that no transfer is running, so it is never handed out: after tag -1 comes 1.
int32_t CIntermReusFile::NextTag()
{
    int32_t t = m_tagCounter.fetch_add(1) + 1;
    if (t == 0)
        t = m_tagCounter.fetch_add(1) + 1;
    return t;
}

// Appends an empty area; the caller holds the area lock. The resize may move m_areas, so
// references into it taken before this call must not be used afterwards.
int32_t CIntermReusFile::DefineArea()
{
    const int32_t index = m_areasInUse;
    if (size_t(index) >= m_areas.size())
        m_areas.resize(size_t(index) + 1);
    m_areas[size_t(index)] = CIRF_AreaDef {};
    ++m_areasInUse;
    return index;
}

bool CIntermReusFile::AreaIsEmpty(int32_t area) const
{
    // A slot whose read failed has area -1. Counting it as empty makes it the preferred slot to
    // reuse.
    if (area < 0 || area >= m_areasInUse)
        return true;
    const CIRF_AreaDef& a = m_areas[size_t(area)];
    return a.blockCount <= 0 || a.lost; // a lost area holds nothing worth keeping
}

// Drops all blocks, so ids given out earlier lose their meaning. The area lock is released before
// the file lock is taken, the same separation ReadArInMem keeps.
void CIntermReusFile::FreeAll()
{
    {
        AreaLock lock(m_areaLock, std::defer_lock);
        Lock(lock, "CIntermReusFile::FreeAll");
        FreeAllLocked();
    }
    if (IsOpen()) {
        std::unique_lock<std::mutex> file(m_CritSectIRF_file);
        SetLength64(0);
    }
}

void CIntermReusFile::FreeAllLocked()
{
    if (m_spareLent) {
        // Take the spare back from wherever the slot order has moved it, keeping the slots
        // that own buffers at the front.
        std::vector<Slot> kept;
        kept.reserve(m_slots.size());
        for (const auto& s : m_slots)
            if (s.buffer && s.buffer != m_spare)
                kept.push_back(s);
        kept.resize(m_slots.size());
        m_slots.swap(kept);
        m_spareLent = false;
        // Only the lent spare leaves the count. Buffers that WriteBlk added later stay in use for
        // the next round.
        --m_buffersInUse;
    }
    // Back to the starting layout: slot k holds area k, and area 0 is the write area with number
    // 1.
    m_areasInUse = m_buffersInUse;
    m_fileSlotsUsed = 0;
    m_liveBlocks = 0;
    m_writeArea = 0;
    m_writeOffset = 0;
    m_memoryOnly = false;
    m_errorPending = false;
    m_nextAreaNumber = 1;
    for (auto& a : m_areas)
        a = CIRF_AreaDef {};
    m_areas[0].areaNumber = 1;
    for (size_t k = 0; k < m_slots.size(); ++k) {
        Slot& s = m_slots[k];
        s.area = int32_t(k);
        s.dirty = false;
        if (int(k) >= m_buffersInUse && s.buffer) {
            FreeArea(s.buffer);
            s.buffer = nullptr;
        }
    }
}

// FreeAll comes first because it cuts the file to length 0, which needs the file still open.
void CIntermReusFile::Close()
{
    FreeAll();
    CFile64::Close();
}

// Copies the data into the write area and returns its id. A block never spans two areas, so one
// longer than an area is refused. With flagBounded the result can be kNoRoom, which callers must
// tell apart from an id.
uint64_t CIntermReusFile::WriteBlk(const void* data, uint32_t length)
{
    AreaLock lock(m_areaLock, std::defer_lock);
    Lock(lock, "CIntermReusFile::WriteBlk");
    if (length > m_areaSize)
        Throw(CFileException::genericException, hvk::platform::kErrNotEnoughMemory);
    // ReadArInMem may release the area lock, so every round checks the error state, the write area
    // and slot 0 afresh.
    for (int attempt = 1;; ++attempt) {
        if (attempt > 5 && IsPowerOfTwo(attempt) && !Silent(m_warning))
            m_warning->Print(0, "Thr %X. CIntermReusFile::WriteBlk attempt %i", ThreadId(), attempt);
        // A write-out failure met by ReadBlk is reported here once, with its original cause. Later
        // calls get the general error below for as long as memory-only mode lasts.
        if (m_errorPending) {
            m_errorPending = false;
            Throw(m_pendingCause, m_pendingOsError);
        }
        if (m_memoryOnly)
            Throw(CFileException::genericException, kEFail);

        CIRF_AreaDef& wa = m_areas[size_t(m_writeArea)];
        // All blocks of the write area were freed, so it is filled again from its start.
        if (wa.blockCount <= 0) {
            m_writeOffset = 0;
            wa.lost = false;
        }
        // With 524288-byte areas and m_writeOffset 500000, a block of 30000 would end at 530000
        // and goes to a new area; the remaining 24288 bytes stay unused.
        if (!wa.lost && uint64_t(m_writeOffset) + length <= m_areaSize) {
            const Slot& s0 = m_slots[0];
            // The tag must be 0: bytes added during a write-out could miss the file, and ClearTag
            // would still mark the slot clean.
            if (s0.area == m_writeArea && s0.buffer && s0.tag == 0)
                break;
            ReadArInMem(m_writeArea, lock);
            continue;
        }

        // A new write area: the first one without live blocks, else a new one.
        int32_t next = -1;
        for (int32_t a = 0; a < m_areasInUse; ++a) {
            if (m_areas[size_t(a)].blockCount <= 0) {
                next = a;
                break;
            }
        }
        if (next < 0) {
            // Bounded mode never spills for a new area: once the buffers are used up and no area
            // is empty, the caller is told so instead.
            if ((m_flags & flagBounded) && m_buffersInUse >= m_slotCount - 1)
                return kNoRoom;
            next = DefineArea();
            // While slots remain, the new area gets its own buffer, which avoids writing another
            // area out. The last slot is left for the spare.
            if (m_buffersInUse < m_slotCount - 1) {
                if (!Silent(m_warning))
                    m_warning->Print(
                        0, "Thr %X. Attempt to alloc. interm.file area N %i", ThreadId(), m_buffersInUse + 1);
                if (uint8_t* buf = AllocArea()) {
                    Slot& s = m_slots[size_t(m_buffersInUse)];
                    s.buffer = buf;
                    s.area = next;
                    s.dirty = false;
                    s.tag = 0;
                    ++m_buffersInUse;
                } else {
                    if (!Silent(m_warning))
                        m_warning->Print(0, "Err. %u in VirtualAlloc", hvk::platform::LastWin32Error());
                    m_slotCount = m_buffersInUse + 1; // no further buffer is tried
                }
            }
        }
        m_writeArea = next;
        // Numbers rise with each area started, also when an old index is reused. ReadArInMem
        // chooses the area to evict by them.
        m_areas[size_t(next)].areaNumber = ++m_nextAreaNumber;
        m_areas[size_t(next)].lost = false;
        if (!Silent(m_detail))
            m_detail->Print(0, "Thr %X. Alloc. area %i, abs.N %i", ThreadId(), next, m_nextAreaNumber);
        m_writeOffset = 0;
        ReadArInMem(m_writeArea, lock);
    }

    Slot& s0 = m_slots[0];
    std::memcpy(s0.buffer + m_writeOffset, data, length);
    s0.dirty = true;
    ++m_areas[size_t(m_writeArea)].blockCount;
    ++m_liveBlocks;
    // Area index in the upper half, byte offset in the lower: area 3, offset 4096 gives
    // 0x0000000300001000. Indexes are not negative, so the top bit of an id is clear.
    const uint64_t id = (uint64_t(uint32_t(m_writeArea)) << 32) | uint32_t(m_writeOffset);
    m_writeOffset += int32_t(length);
    return id;
}

// The caller supplies the length, as it is not stored with the block. The copy is made under the
// area lock, so slot 0 cannot be replaced meanwhile.
void CIntermReusFile::ReadBlk(uint64_t id, void* dest, uint32_t length)
{
    if (int64_t(id) < 0)
        Throw(CFileException::badSeek, kErrInvalidBlock);
    const int32_t area = int32_t(id >> 32);
    const uint32_t offset = uint32_t(id);
    AreaLock lock(m_areaLock, std::defer_lock);
    Lock(lock, "CIntermReusFile::ReadBlk");
    // An id or length that does not name bytes of a defined area would read outside the buffer.
    if (area >= m_areasInUse || uint64_t(offset) + length > m_areaSize)
        Throw(CFileException::badSeek, hvk::platform::kErrInvalidParameter);
    if (m_areas[size_t(area)].lost)
        Throw(m_areas[size_t(area)].lostCause, m_areas[size_t(area)].lostOsError);
    if (!m_memoryOnly) {
        try {
            ReadArInMem(area, lock);
        } catch (CFileException* e) {
            // Without a spare, ClearTag does not turn memory-only mode on, and the failure goes
            // straight to the reader.
            if (!m_memoryOnly)
                throw;
            // The write-out failed while a spare buffer exists: the producer hears of it at
            // its next WriteBlk, this read goes on from memory and the file.
            m_errorPending = true;
            m_pendingCause = e->m_cause;
            m_pendingOsError = e->m_lOsError;
            e->Delete();
            ReadArInMem(area, lock);
        }
    } else {
        ReadArInMem(area, lock);
    }
    // Checked again because ReadArInMem may have released the lock, and a failed write-out in
    // another thread can have lost the area meanwhile.
    if (m_areas[size_t(area)].lost)
        Throw(m_areas[size_t(area)].lostCause, m_areas[size_t(area)].lostOsError);
    std::memcpy(dest, m_slots[0].buffer + offset, length);
}

// Each id must be freed exactly once: only the area's count goes down, so a second call would use
// up the count of another live block. Space is regained per area, when its count reaches 0.
void CIntermReusFile::FreeBlk(uint64_t id)
{
    if (int64_t(id) < 0)
        return;
    const int32_t area = int32_t(id >> 32);
    AreaLock lock(m_areaLock, std::defer_lock);
    Lock(lock, "CIntermReusFile::FreeBlk");
    if (area >= m_areasInUse)
        return;
    CIRF_AreaDef& a = m_areas[size_t(area)];
    --a.blockCount;
    // The counter is guarded against dropping below 0, where it would wrap.
    if (m_liveBlocks)
        --m_liveBlocks;
    if (a.blockCount <= 0) {
        // Nothing left worth writing out; the area keeps its file slot for reuse.
        for (int k = 0; k < m_buffersInUse; ++k)
            if (m_slots[size_t(k)].area == area)
                m_slots[size_t(k)].dirty = false;
        a.lost = false;
    }
}

// Ends the transfer marked by tag; the caller holds the area lock again. The slot is found by its
// tag because other threads may have moved it within the slot order.
void CIntermReusFile::ClearTag(int32_t tag, bool writeFailed, const CFileException* failure, AreaLock& lock)
{
    (void)lock;
    if (writeFailed && m_spare)
        m_memoryOnly = true; // the unwritten area stays dirty in memory
    for (auto& s : m_slots) {
        if (s.tag != tag)
            continue;
        s.tag = 0;
        if (writeFailed && !m_spare) {
            // The buffer will be reused: the area's blocks are gone, and must never be read
            // back from a file that did not receive them.
            if (s.area >= 0 && s.area < m_areasInUse) {
                CIRF_AreaDef& a = m_areas[size_t(s.area)];
                a.lost = a.blockCount > 0;
                a.lostCause = failure ? failure->m_cause : CFileException::genericException;
                a.lostOsError = failure ? failure->m_lOsError : kEFail;
            }
            s.dirty = false;
        } else if (!m_memoryOnly) {
            s.dirty = false;
        }
    }
}

// Returns with the area in slot 0 and the area lock held, or throws. The lock may be released in
// between, so callers must look up anything they read before the call again. After each transfer
// or wait the search starts over.
void CIntermReusFile::ReadArInMem(int32_t area, AreaLock& lock)
{
    for (int attempt = 1;; ++attempt) {
        if (attempt > 10 && IsPowerOfTwo(attempt) && !Silent(m_warning))
            m_warning->Print(0, "Thr %X. CIntermReusFile::ReadArInMem attempt %i", ThreadId(), attempt);

        // 1. Memory-only: the spare buffer joins with a new empty area, so an area can be
        //    read in without writing one out.
        if (m_memoryOnly && m_spare && !m_spareLent && m_buffersInUse < m_slotCount) {
            Slot& s = m_slots[size_t(m_buffersInUse)];
            s.buffer = m_spare;
            m_spareLent = true;
            s.area = DefineArea();
            m_areas[size_t(s.area)].areaNumber = ++m_nextAreaNumber;
            s.dirty = false;
            s.tag = 0;
            ++m_buffersInUse;
        }

        // 2. The slot holding the area, else 3. a victim.
        int k = -1;
        for (int i = 0; i < m_buffersInUse; ++i) {
            if (m_slots[size_t(i)].area == area) {
                k = i;
                break;
            }
        }
        if (k < 0) {
            int best = -1;
            int32_t bestNumber = 0;
            for (int i = 0; i < m_buffersInUse; ++i) {
                const Slot& s = m_slots[size_t(i)];
                // The write area is passed over because the next WriteBlk needs it; in memory-only
                // mode no block is added, so it may be chosen.
                if (!m_memoryOnly && s.area == m_writeArea)
                    continue;
                if (AreaIsEmpty(s.area)) {
                    best = i;
                    break;
                }
                // The area started last is read last.
                const int32_t number = m_areas[size_t(s.area)].areaNumber;
                // With areas numbered 4 and 7 in memory, 7 is evicted.
                if (number > 0 && number > bestNumber) {
                    bestNumber = number;
                    best = i;
                }
            }
            // With a single buffer that holds the write area, nothing was chosen above, and slot 0
            // is taken after all.
            k = best >= 0 ? best : 0;
        }

        // 4. Most recently used first.
        if (k > 0) {
            // Moves the chosen slot to the front and the ones before it back by one: A B C with k
            // = 2 becomes C A B.
            const Slot chosen = m_slots[size_t(k)];
            for (int j = k; j > 0; --j)
                m_slots[size_t(j)] = m_slots[size_t(j - 1)];
            m_slots[0] = chosen;
        }
        Slot& s0 = m_slots[0];

        // 5. Another thread is moving this slot's bytes: wait for its file operation.
        if (s0.tag != 0) {
            lock.unlock();
            {
                std::unique_lock<std::mutex> file(m_CritSectIRF_file, std::defer_lock);
                LockFile(file, "CIntermReusFile::-uReadWriteNow");
            }
            // The other thread drops the file lock before it retakes the area lock to clear its
            // tag; the pause gives it time to do so.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Lock(lock, "CIntermReusFile::-uReadWriteNow");
            continue;
        }

        // 6.
        if (s0.area == area)
            return;

        // 7. Write the victim out first.
        if (s0.dirty) {
            CIRF_AreaDef& victim = m_areas[size_t(s0.area)];
            // An area gets its place in the file at its first write-out and keeps it, so the file
            // grows only by areas that were spilled. File slot 3 with 524288-byte areas starts at
            // 1572864.
            if (victim.fileSlot < 0)
                victim.fileSlot = m_fileSlotsUsed++;
            const uint64_t offset = uint64_t(uint32_t(victim.fileSlot)) * m_areaSize;
            const int32_t tag = NextTag();
            s0.tag = tag;
            // Copied before unlocking, since slot 0 may hold a different entry once other threads
            // run.
            uint8_t* const buffer = s0.buffer;
            const int32_t victimArea = s0.area;
            const bool memoryOnly = m_memoryOnly;
            lock.unlock();
            CFileException* failure = nullptr;
            {
                std::unique_lock<std::mutex> file(m_CritSectIRF_file, std::defer_lock);
                LockFile(file, "CIntermReusFile::-bMustBeWritten");
                try {
                    // In memory-only mode the file is not touched: this counts as a failed write,
                    // and ClearTag leaves the area dirty in memory.
                    if (memoryOnly)
                        Throw(CFileException::genericException, kEFail);
                    if (CMessError::GetProtLog())
                        g_MessErr.Prot(
                            FormatStr("ReusFile[0x%X]: write(len=%d)", unsigned(uintptr_t(this)), int(m_areaSize)));
                    if (!Silent(m_detail))
                        m_detail->Print(0, "Thr %X. Before Write %i, %u bytes", ThreadId(), victimArea, m_areaSize);
                    const auto t0 = Clock::now();
                    WriteAt64(offset, buffer, m_areaSize);
                    const int64_t ms = MsSince(t0);
                    if (!Silent(m_detail))
                        m_detail->Print(0, "Thr %X. After Write, %i ms", ThreadId(), int(ms));
                    if (ms > kLongMs && !Silent(m_warning))
                        m_warning->Print(
                            0, "Thr %X. Write %i, %u bytes - long, %i ms", ThreadId(), victimArea, m_areaSize, int(ms));
                } catch (CFileException* e) {
                    // Held back until the tag is cleared under the area lock; thrown at once, it
                    // would leave the tag set and other threads waiting on the slot without end.
                    failure = e;
                }
            }
            Lock(lock, "CIntermReusFile::-~CClearReadWriteFlag");
            // Must precede ClearTag, which does not clear the dirty mark while memory-only mode is
            // on.
            if (!failure)
                m_memoryOnly = false;
            ClearTag(tag, failure != nullptr, failure, lock);
            if (failure)
                throw failure;
            continue;
        }

        // 8. Slot 0 is clean: it now holds the requested area.
        const CIRF_AreaDef& wanted = m_areas[size_t(area)];
        if (wanted.blockCount > 0 && wanted.lost)
            Throw(wanted.lostCause, wanted.lostOsError);
        if (wanted.blockCount > 0 && wanted.fileSlot < 0) {
            // Live blocks that are neither in memory nor in the file: never hand out bytes.
            Throw(CFileException::genericException, hvk::platform::kErrInternalError);
        }
        // Set before the read starts, so another thread wanting the same area finds this slot and
        // waits on its tag instead of loading the area twice.
        s0.area = area;
        // An empty area needs no bytes from the file; the next round finds it in slot 0 and
        // returns.
        if (wanted.blockCount <= 0)
            continue;
        const uint64_t offset = uint64_t(uint32_t(wanted.fileSlot)) * m_areaSize;
        const int32_t tag = NextTag();
        s0.tag = tag;
        uint8_t* const buffer = s0.buffer;
        lock.unlock();
        CFileException* failure = nullptr;
        {
            std::unique_lock<std::mutex> file(m_CritSectIRF_file, std::defer_lock);
            LockFile(file, "CIntermReusFile::-Read block");
            try {
                if (CMessError::GetProtLog())
                    g_MessErr.Prot(
                        FormatStr("ReusFile[0x%X]: read(len=%d)", unsigned(uintptr_t(this)), int(m_areaSize)));
                if (!Silent(m_detail))
                    m_detail->Print(0, "Thr %X. Before Read %i, %u bytes", ThreadId(), area, m_areaSize);
                const auto t0 = Clock::now();
                ReadAt64(offset, buffer, m_areaSize);
                const int64_t ms = MsSince(t0);
                if (!Silent(m_detail))
                    m_detail->Print(0, "Thr %X. After Read, %i ms", ThreadId(), int(ms));
                if (ms > kLongMs && !Silent(m_warning))
                    m_warning->Print(
                        0, "Thr %X. Read %i, %u bytes - long, %i ms", ThreadId(), area, m_areaSize, int(ms));
            } catch (CFileException* e) {
                failure = e;
            }
        }
        Lock(lock, "CIntermReusFile::-~CClearReadWriteFlag");
        if (failure) {
            // The buffer holds nothing trustworthy now.
            for (auto& s : m_slots)
                if (s.tag == tag)
                    s.area = -1;
        }
        ClearTag(tag, false, nullptr, lock);
        if (failure)
            throw failure;
    }
}

// Like the getters below, a snapshot under the area lock; other threads may have changed the value
// by the time the caller uses it.
uint64_t CIntermReusFile::GetLiveBlocks() const
{
    std::lock_guard<std::mutex> g(m_areaLock);
    return m_liveBlocks;
}

// Includes areas whose blocks are all freed; the number only falls when FreeAll resets it.
int CIntermReusFile::GetAreasInUse() const
{
    std::lock_guard<std::mutex> g(m_areaLock);
    return m_areasInUse;
}

// Counts the spare too while it is lent to a slot.
int CIntermReusFile::GetBuffersInUse() const
{
    std::lock_guard<std::mutex> g(m_areaLock);
    return m_buffersInUse;
}

// File slots are not given back one by one, so this is the highest number needed since the last
// FreeAll.
int CIntermReusFile::GetFileSlotsUsed() const
{
    std::lock_guard<std::mutex> g(m_areaLock);
    return m_fileSlotsUsed;
}

bool CIntermReusFile::IsMemoryOnly() const
{
    std::lock_guard<std::mutex> g(m_areaLock);
    return m_memoryOnly;
}

// Suggests a number of areas for a total size in bytes. The limits are inclusive: exactly 50 MiB
// gives 4, one byte more gives 5.
int AreaCountForSize(uint64_t total)
{
    constexpr uint64_t MiB = 1024 * 1024;
    if (total <= 50 * MiB)
        return 4;
    if (total <= 100 * MiB)
        return 5;
    if (total <= 200 * MiB)
        return 6;
    if (total <= 400 * MiB)
        return 7;
    // One area for each full 70 MiB plus one: 700 MiB gives 11.
    return int(total / (70 * MiB) + 1);
}
