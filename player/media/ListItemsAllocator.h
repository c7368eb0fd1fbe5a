// A reference-counted pool of list-item blocks. Given-back blocks are cached and handed out
// again last in, first out, so a steady stream of equal-sized samples allocates only at its
// start. The pool lives as long as its holder or any item handed out refers to it: whichever
// lets go last deletes it.
#pragma once
#include "CritSect.h"
#include "SimpleListItem.h"

#include <atomic>
#include <cstdint>

struct ErPr_ERR_DESCR;

class CListItemsAllocator : public IListItemsAllocator_Free {
public:
    CListItemsAllocator();
    ~CListItemsAllocator() override;
    CListItemsAllocator(const CListItemsAllocator&) = delete;
    CListItemsAllocator& operator=(const CListItemsAllocator&) = delete;

    // Puts a new pool into an empty holder; failure "new" (14, "CListItemsAllocator").
    static bool CreateIfNone(CListItemsAllocator** holder, ErPr_ERR_DESCR* d);
    // An item of a block of at least the header's size, reference count 1, with a clean
    // header whatever the block held before; failure "malloc" (14, the block size).
    CSimpleListItem* AllocItem(int32_t blockSize, ErPr_ERR_DESCR* d);
    // An item with a 16-byte aligned data area of dataSize bytes (0 .. about 2 GiB; a
    // negative size is refused with 87).
    CSimpleListItem* AllocDataItem(int32_t dataSize, ErPr_ERR_DESCR* d);
    // CreateIfNone, then AllocDataItem.
    static CSimpleListItem* NewDataItem(CListItemsAllocator** holder, int32_t dataSize, ErPr_ERR_DESCR* d);

    // Caches a released item and drops the reference it held.
    void Free(CSimpleListItem* item) override;
    // Unlinks the item and frees its block.
    static void FreeBlock(CSimpleListItem* item);
    // Drops one reference; at zero the pool deletes itself.
    void Release();
    static void ReleaseHeld(CListItemsAllocator** holder);
    // Frees every cached block.
    void FreeCached();

    int CachedCount() const { return m_freeList.memberCount; }
    int32_t RefCount() const { return m_refs.load(); }
    const CCritSect& Lock() const { return m_lock; }

    // Bytes of the block of a data item of dataSize bytes; -1 past the 32-bit limit.
    static int64_t DataItemBlockSize(int64_t dataSize);

private:
    CCritSect m_lock;
    CSimpleListItem m_freeList;
    std::atomic<int32_t> m_refs {1};
};
