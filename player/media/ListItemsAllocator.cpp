/*
 * Hands out list items from malloc'ed blocks and keeps returned ones in m_freeList, whose head is
 * a member of the pool. AllocItem takes a block from the list's end, or makes one, and counts a
 * reference; Free puts the block back at that end and drops the reference. m_refs is therefore one
 * for the holder plus one per item out, while cached blocks count for nothing. m_lock guards the
 * list, and the counter is atomic.
 */
#include "ListItemsAllocator.h"

#include "MuError.h"
#include "STLHelper.h"
#include "Win32Error.h"

#include <cstdlib>
#include <new>

namespace {

constexpr int64_t kHeaderSize = int64_t(sizeof(CSimpleListItem));

uint8_t* AlignedData(CSimpleListItem* item)
{
    // Rounds the end of the header up to a multiple of 16, moving it by at most 15 bytes: 0x1009
    // becomes 0x1010.
    const uintptr_t end = reinterpret_cast<uintptr_t>(item) + sizeof(CSimpleListItem);
    return reinterpret_cast<uint8_t*>((end + 15) & ~uintptr_t(15));
}

} // namespace

CListItemsAllocator::CListItemsAllocator() = default;

CListItemsAllocator::~CListItemsAllocator()
{
    FreeCached();
    m_freeList.DestroyHead();
}

int64_t CListItemsAllocator::DataItemBlockSize(int64_t dataSize)
{
    // The 15 pays for the shift in AlignedData; the data size itself is rounded up to 16, so 100
    // bytes count as 112. The 64-bit sum cannot overflow before the limit is tested.
    const int64_t size = kHeaderSize + 15 + ((dataSize + 15) & ~int64_t(15));
    return size > INT32_MAX ? -1 : size;
}

bool CListItemsAllocator::CreateIfNone(CListItemsAllocator** holder, ErPr_ERR_DESCR* d)
{
    if (*holder)
        return true;
    *holder = new (std::nothrow) CListItemsAllocator;
    return *holder || MU_FAIL(d, MU_NO_MEMORY, "new", "CListItemsAllocator");
}

CSimpleListItem* CListItemsAllocator::AllocItem(int32_t blockSize, ErPr_ERR_DESCR* d)
{
    if (blockSize < kHeaderSize)
        blockSize = int32_t(kHeaderSize);
    CSimpleListItem* item = nullptr;
    {
        CCritSectLock lock(m_lock);
        // Only the block returned last is considered. If it is too small it is freed rather than
        // put back, so outgrown blocks leave the cache one per request.
        item = m_freeList.Last();
        if (item)
            item->Unlink();
    }
    if (item && item->blockSize < blockSize) {
        FreeBlock(item);
        item = nullptr;
    }
    if (item) {
        // A reused block starts over: no list-head flag, callback or dependent of its last use.
        item->InitHeader(item->blockSize);
    } else {
        void* block = std::malloc(size_t(blockSize));
        if (!block) {
            MU_FAIL(d, MU_NO_MEMORY, "malloc", FormatStr("%llu", (unsigned long long)blockSize).c_str());
            return nullptr;
        }
        item = new (block) CSimpleListItem;
        item->blockSize = blockSize;
    }
    item->refCount.store(1, std::memory_order_relaxed);
    item->allocator = this;
    // The item's own reference keeps the pool alive after ReleaseHeld, until Free gives it back.
    m_refs.fetch_add(1, std::memory_order_relaxed);
    return item;
}

CSimpleListItem* CListItemsAllocator::AllocDataItem(int32_t dataSize, ErPr_ERR_DESCR* d)
{
    if (dataSize < 0) {
        MU_FAIL(d, hvk::platform::kErrInvalidParameter, "AllocDataItem", FormatStr("%d", dataSize).c_str());
        return nullptr;
    }
    const int64_t block = DataItemBlockSize(dataSize);
    if (block < 0) {
        MU_FAIL(d, MU_NO_MEMORY, "malloc", FormatStr("%lld", (long long)dataSize).c_str());
        return nullptr;
    }
    CSimpleListItem* item = AllocItem(int32_t(block), d);
    if (item) {
        item->dataSize = dataSize;
        item->data = AlignedData(item);
    }
    return item;
}

CSimpleListItem* CListItemsAllocator::NewDataItem(CListItemsAllocator** holder, int32_t dataSize, ErPr_ERR_DESCR* d)
{
    return CreateIfNone(holder, d) ? (*holder)->AllocDataItem(dataSize, d) : nullptr;
}

void CListItemsAllocator::Free(CSimpleListItem* item)
{
    {
        CCritSectLock lock(m_lock);
        item->InsertBefore(&m_freeList);
    }
    // Must come after the lock's scope: this may delete the pool together with m_lock. The item is
    // already in the list by then, so the destructor frees it too.
    Release();
}

void CListItemsAllocator::FreeBlock(CSimpleListItem* item)
{
    item->Unlink();
    // The item was built by placement new in malloc'ed memory, so it is destroyed by hand and then
    // freed, not deleted.
    item->~CSimpleListItem();
    std::free(item);
}

void CListItemsAllocator::Release()
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CListItemsAllocator::ReleaseHeld(CListItemsAllocator** holder)
{
    if (holder && *holder) {
        (*holder)->Release();
        *holder = nullptr;
    }
}

void CListItemsAllocator::FreeCached()
{
    CCritSectLock lock(m_lock);
    while (CSimpleListItem* last = m_freeList.Last())
        FreeBlock(last);
}
