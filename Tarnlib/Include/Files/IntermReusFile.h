// The buffer between a producer thread that decodes ahead and a consumer that plays or
// exports. The producer appends variable-length blocks (WriteBlk) and gets a 64-bit id for
// each (area index << 32 | offset in the area); the consumer reads them back by id (ReadBlk)
// and releases them (FreeBlk); a seek or restart drops everything (FreeAll).
//
// Blocks live in fixed-size areas (multiples of 64 KiB). A few areas are held in memory
// slots; when more are needed, the area that will be read last is written to the object's own
// temporary file (which the owner opens, as a rule with CreateUniqueFile(..., ".tmp", 5,
// false)) and read back on demand. With flag bit 0 (bounded) it never grows past its slots and
// answers kNoRoom instead.
//
// One producer and one consumer at a time. Each operation holds the area lock for its run
// except during file I/O, when only the file lock is held and the slot under I/O carries a
// non-zero tag; the two locks never nest. Blocks are copied once in and once out.
//
// Failures are CFileException* (the catcher deletes). A write-out failure met by the consumer
// while a spare buffer exists is kept for the producer (its next WriteBlk throws it) and the
// object goes memory-only. Without a spare buffer the blocks of an area that could not be
// written are lost: reading them throws the stored error, never stale bytes.
#pragma once
#include "File64.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CReleaseModeDebug;

struct CIRF_AreaDef {
    int32_t blockCount = 0; // live blocks in the area
    int32_t fileSlot = -1;  // -1 while never written to the file
    int32_t areaNumber = 0; // when the area was last started; larger means later
    // Set when the area's data could not be written out and is gone.
    bool lost = false;
    int32_t lostCause = 0;
    int32_t lostOsError = 0;
};

class CIntermReusFile : public CFile64 {
public:
    enum : uint32_t {
        flagBounded = 0x1, // never spill: kNoRoom when every slot is full
        flagNoSpare = 0x2, // no spare buffer for memory-only mode
    };
    static constexpr uint64_t kNoRoom = ~uint64_t(0);

    // Slot count = memoryAreas + 1 (the last slot is reserved for the spare buffer).
    CIntermReusFile(uint32_t areaSize, int memoryAreas, uint32_t flags, int buffersAtOnce);
    CIntermReusFile(uint32_t areaSize, uint32_t flags); // 3 slots, 2 buffers
    CIntermReusFile();                                  // 512 KiB, 3 slots, flags 0, 2 buffers
    ~CIntermReusFile() override;

    // Appends one block; returns its id, or kNoRoom in bounded mode.
    uint64_t WriteBlk(const void* data, uint32_t length);
    // Copies length bytes (at most what WriteBlk took) of the block into dest.
    void ReadBlk(uint64_t id, void* dest, uint32_t length);
    // Releases one block; a negative id does nothing.
    void FreeBlk(uint64_t id);
    // Releases every block and resets the areas; an open file is cut to length 0.
    void FreeAll();
    // FreeAll, then closes the file.
    void Close() override;

    // Null selects the silent sink.
    void SetLogSinks(CReleaseModeDebug* detail, CReleaseModeDebug* warning);

    uint32_t GetAreaSize() const { return m_areaSize; }
    // Counters for tests and diagnostics (taken under the area lock).
    uint64_t GetLiveBlocks() const;
    int GetAreasInUse() const;
    int GetBuffersInUse() const;
    int GetFileSlotsUsed() const;
    bool IsMemoryOnly() const;

private:
    struct Slot {
        uint8_t* buffer = nullptr;
        int32_t area = 0;
        bool dirty = false;
        int32_t tag = 0;
    };
    using AreaLock = std::unique_lock<std::mutex>;

    void Init(uint32_t areaSize, int slotCount, uint32_t flags, int buffersAtOnce);
    void ReleaseMemory();
    void FreeAllLocked();
    void ReadArInMem(int32_t area, AreaLock& lock);
    void ClearTag(int32_t tag, bool writeFailed, const CFileException* failure, AreaLock& lock);
    int32_t NextTag();
    int32_t DefineArea();
    bool AreaIsEmpty(int32_t area) const;
    void Lock(AreaLock& lock, const char* place) const;
    void LockFile(std::unique_lock<std::mutex>& lock, const char* place) const;
    // Takes the lock, warning when the wait was long; `what` names the lock in the warning.
    void TimedLock(AreaLock& lock, const char* place, const char* what) const;
    [[noreturn]] void Throw(int cause, int32_t osError) const;

    uint8_t* AllocArea() const;
    void FreeArea(uint8_t* p) const;

    uint32_t m_areaSize = 0;
    int m_slotCount = 0;
    int m_buffersInUse = 0;
    int m_areasInUse = 0;
    int m_fileSlotsUsed = 0;
    uint8_t* m_spare = nullptr;
    bool m_spareLent = false;
    uint64_t m_liveBlocks = 0;
    int32_t m_writeArea = 0;
    int32_t m_writeOffset = 0;
    bool m_memoryOnly = false;
    bool m_errorPending = false;
    int32_t m_pendingCause = 0;
    int32_t m_pendingOsError = 0;
    std::atomic<int32_t> m_tagCounter {0};
    CReleaseModeDebug* m_detail = nullptr;
    CReleaseModeDebug* m_warning = nullptr;
    mutable std::mutex m_areaLock;
    mutable std::mutex m_CritSectIRF_file;
    int32_t m_nextAreaNumber = 1;
    std::vector<CIRF_AreaDef> m_areas;
    std::vector<Slot> m_slots;
    uint32_t m_flags = 0;
};

// Memory areas for an intermediate file of that many bytes: 4 up to 50 MiB, 5 up to 100 MiB,
// 6 up to 200 MiB, 7 up to 400 MiB, beyond that one per 70 MiB and one more.
int AreaCountForSize(uint64_t total);
