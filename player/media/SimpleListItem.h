// One element of the media library's intrusive lists: an allocated block that carries its
// own ring links and reference count, may head a list of its own and may hold a 16-byte
// aligned data area behind its header. The links of a list are not locked; its owner
// serialises changes. The reference count is atomic, so the last reference may drop on any
// thread.
#pragma once
#include <atomic>
#include <cstdint>

struct CSimpleListItem;

// Where a released item goes back to.
class IListItemsAllocator_Free {
public:
    virtual void Free(CSimpleListItem* item) = 0;
    virtual ~IListItemsAllocator_Free() = default;
};

struct CSimpleListItem {
    using Callback = void (*)(CSimpleListItem*);

    void* tracking;         // allocation tracking is not kept: always null
    CSimpleListItem* owner; // the list head the item belongs to; itself when in no list
    int32_t blockSize;      // bytes of the block
    int32_t memberCount;    // as a list head: its number of members
    std::atomic<int32_t> refCount;
    IListItemsAllocator_Free* allocator; // null for items disposed of by the free callback
    CSimpleListItem* dependent;          // released together with this item
    Callback releaseCallback;            // called once when the item is released
    bool listHead;                       // releasing it first releases its members
    Callback freeCallback;               // disposes of an item without allocator
    uint8_t user[32];                    // for the item's owner; cleared at each hand-out
    CSimpleListItem* prev;
    CSimpleListItem* next;
    int32_t dataSize; // requested size of the data area
    uint8_t* data;    // 16-byte aligned, behind the header; null for plain items

    // A self-linked item of no list with a clean header (an embedded list head).
    CSimpleListItem() { InitHeader(int32_t(sizeof(CSimpleListItem))); }
    CSimpleListItem(const CSimpleListItem&) = delete;
    CSimpleListItem& operator=(const CSimpleListItem&) = delete;

    // Clears every field but the block size and links the item to itself.
    void InitHeader(int32_t size);

    // Links the item just before pos in pos's ring (with a list head as pos: at its end).
    void InsertBefore(CSimpleListItem* pos);
    // Takes the item out of its ring; it becomes its own owner again.
    void Unlink();
    // As a list head: unlinks the members from the last to the first and releases each.
    void UnlinkAll();
    // The list head's destructor: empties it when it is flagged as a list head.
    void DestroyHead()
    {
        if (listHead)
            UnlinkAll();
    }
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference (items with an allocator or free callback only); at zero the item's
    // members, release callback and dependent item are dealt with and the item is given back.
    void Release();

    bool IsEmptyHead() const { return next == this; }
    CSimpleListItem* First() { return next == this ? nullptr : next; }
    CSimpleListItem* Last() { return prev == this ? nullptr : prev; }
};
