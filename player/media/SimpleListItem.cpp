/*
 * Keeps items in circular, doubly linked rings where an item in no list points to itself, so
 * linking needs no null checks. InsertBefore and Unlink also maintain the head's member count.
 * Release counts references down and at zero takes the item apart before giving it back.
 */
#include "SimpleListItem.h"

#include <cstring>

void CSimpleListItem::InitHeader(int32_t size)
{
    tracking = nullptr;
    owner = this;
    blockSize = size;
    memberCount = 0;
    refCount.store(0, std::memory_order_relaxed);
    allocator = nullptr;
    dependent = nullptr;
    releaseCallback = nullptr;
    listHead = false;
    freeCallback = nullptr;
    std::memset(user, 0, sizeof user);
    prev = next = this;
    dataSize = 0;
    data = nullptr;
}

void CSimpleListItem::InsertBefore(CSimpleListItem* pos)
{
    // The item must be in no other ring, as its old neighbours are not relinked.
    next = pos;
    prev = pos->prev;
    pos->prev->next = this;
    pos->prev = this;
    owner = pos->owner;
    ++owner->memberCount;
}

void CSimpleListItem::Unlink()
{
    if (next == this)
        return;
    prev->next = next;
    next->prev = prev;
    if (owner != this)
        --owner->memberCount;
    owner = this;
    memberCount = 0;
    prev = next = this;
}

void CSimpleListItem::UnlinkAll()
{
    while (prev != this) {
        CSimpleListItem* last = prev;
        // Unlinking comes first: Release may free the item, and the loop needs prev to have moved
        // on.
        last->Unlink();
        last->Release();
    }
}

void CSimpleListItem::Release()
{
    if (!allocator && !freeCallback)
        return;
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (listHead)
        UnlinkAll();
    if (releaseCallback)
        releaseCallback(this);
    if (dependent)
        dependent->Release();
    // Cleared before the item is given back, because it may no longer be touched afterwards.
    releaseCallback = nullptr;
    dependent = nullptr;
    if (allocator)
        allocator->Free(this);
    else
        freeCallback(this);
}
