#include "CritSect.h"
#include "ErrDescr.h"
#include "ListItemsAllocator.h"
#include "MediaSampleData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Items given back in order, as the release callback sees them.
std::vector<CSimpleListItem*>* g_released = nullptr;
void NoteRelease(CSimpleListItem* item)
{
    if (g_released)
        g_released->push_back(item);
}

struct Pool {
    CListItemsAllocator* holder = nullptr;
    ~Pool() { CListItemsAllocator::ReleaseHeld(&holder); }
    CSimpleListItem* Data(int32_t size)
    {
        ErPr_ERR_DESCR d;
        CSimpleListItem* item = CListItemsAllocator::NewDataItem(&holder, size, &d);
        EXPECT_NE(item, nullptr) << d.function;
        return item;
    }
};

TEST(SimpleList, RingKeepsOrderAndCountsMembers)
{
    Pool pool;
    CSimpleListItem head;
    CSimpleListItem* a = pool.Data(8);
    CSimpleListItem* b = pool.Data(8);
    CSimpleListItem* c = pool.Data(8);
    a->InsertBefore(&head);
    c->InsertBefore(&head);
    b->InsertBefore(c); // between a and c
    EXPECT_EQ(head.memberCount, 3);
    EXPECT_EQ(head.First(), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(head.Last(), c);
    EXPECT_EQ(b->owner, &head);
    b->Unlink();
    EXPECT_EQ(head.memberCount, 2);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(b->owner, b);
    EXPECT_EQ(b->next, b);

    std::vector<CSimpleListItem*> released;
    g_released = &released;
    a->releaseCallback = c->releaseCallback = &NoteRelease;
    head.UnlinkAll();
    g_released = nullptr;
    EXPECT_EQ(released, (std::vector<CSimpleListItem*> {c, a})); // from the last to the first
    EXPECT_TRUE(head.IsEmptyHead());
    EXPECT_EQ(head.memberCount, 0);
    b->Release();
}

TEST(ListItemsAllocator, ReusesTheLastGivenBackBlock)
{
    Pool pool;
    CSimpleListItem* small = pool.Data(16);
    CSimpleListItem* big = pool.Data(4096);
    big->Release();
    small->Release();
    EXPECT_EQ(pool.holder->CachedCount(), 2);
    // The most recently given back (small) is looked at first and fits.
    CSimpleListItem* again = pool.Data(16);
    EXPECT_EQ(again, small);
    EXPECT_EQ(pool.holder->CachedCount(), 1);
    again->Release();
    // Too small for 64 KiB: that one block is freed, the big one further down stays cached.
    CSimpleListItem* bigger = pool.Data(65536);
    EXPECT_NE(bigger, small);
    EXPECT_NE(bigger, big);
    EXPECT_EQ(pool.holder->CachedCount(), 1);
    bigger->Release();
}

TEST(ListItemsAllocator, AReusedBlockHasACleanHeader)
{
    Pool pool;
    CSimpleListItem* first = pool.Data(32);
    CSimpleListItem* member = pool.Data(32);
    first->listHead = true;
    member->InsertBefore(first);
    first->user[5] = 7;
    first->Release(); // releases its member too
    EXPECT_EQ(pool.holder->CachedCount(), 2);

    CSimpleListItem* reused = pool.Data(32);
    EXPECT_TRUE(reused == first || reused == member);
    EXPECT_FALSE(reused->listHead);
    EXPECT_EQ(reused->freeCallback, nullptr);
    EXPECT_EQ(reused->releaseCallback, nullptr);
    EXPECT_EQ(reused->dependent, nullptr);
    EXPECT_EQ(reused->user[5], 0);
    EXPECT_EQ(reused->memberCount, 0);
    EXPECT_EQ(reused->owner, reused);
    EXPECT_EQ(reused->refCount.load(), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(reused->data) % 16, 0u);
    EXPECT_EQ(reused->dataSize, 32);
    reused->Release();
}

TEST(ListItemsAllocator, DataAreasAreAlignedAndSized)
{
    Pool pool;
    for (int32_t size : {0, 1, 15, 17, 1000}) {
        CSimpleListItem* item = pool.Data(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item->data) % 16, 0u) << size;
        const uint8_t* blockEnd = reinterpret_cast<const uint8_t*>(item) + item->blockSize;
        EXPECT_LE(item->data + size, blockEnd) << size;
        EXPECT_GE(item->data, reinterpret_cast<const uint8_t*>(item + 1)) << size;
        item->Release();
    }
}

TEST(ListItemsAllocator, RefusesBadSizesWithTheLibrarysErrors)
{
    Pool pool;
    ErPr_ERR_DESCR d;
    EXPECT_EQ(CListItemsAllocator::NewDataItem(&pool.holder, -1, &d), nullptr);
    EXPECT_EQ(d.code, 87u);
    EXPECT_EQ(CListItemsAllocator::NewDataItem(&pool.holder, INT32_MAX, &d), nullptr);
    EXPECT_STREQ(d.function, "malloc");
    EXPECT_EQ(d.code, 14u);
    ErPr_ERR_DESCR* thrown = nullptr;
    try {
        CListItemsAllocator::NewDataItem(&pool.holder, -5, nullptr);
    } catch (ErPr_ERR_DESCR* e) {
        thrown = e;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->code, 87u);
    ErPr_FreeErrDescr(thrown);
    EXPECT_EQ(pool.holder->RefCount(), 1); // nothing handed out
}

TEST(ListItemsAllocator, TheLastOfHolderAndItemsDeletesThePool)
{
    CListItemsAllocator* holder = nullptr;
    CListItemsAllocator::ReleaseHeld(&holder); // never created: nothing happens
    ErPr_ERR_DESCR d;
    CSimpleListItem* item = CListItemsAllocator::NewDataItem(&holder, 100, &d);
    ASSERT_NE(item, nullptr);
    CListItemsAllocator* pool = holder;
    EXPECT_EQ(pool->RefCount(), 2);
    CListItemsAllocator::ReleaseHeld(&holder);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(pool->RefCount(), 1); // the item keeps it alive
    item->Release();                // and its return deletes it (the sanitizers watch this)
}

TEST(ListItemsAllocator, TheLastReferenceMayDropOnAnotherThread)
{
    CListItemsAllocator* holder = nullptr;
    std::vector<CSimpleListItem*> items;
    for (int i = 0; i < 64; ++i) {
        ErPr_ERR_DESCR d;
        items.push_back(CListItemsAllocator::NewDataItem(&holder, 64 + i, &d));
        items.back()->AddRef(); // one reference for each thread
    }
    CListItemsAllocator::ReleaseHeld(&holder);
    std::atomic<int> done {0};
    auto drop = [&](int from) {
        for (size_t i = size_t(from); i < items.size(); i += 1)
            items[i]->Release();
        done.fetch_add(1);
    };
    std::thread a(drop, 0), b(drop, 0);
    a.join();
    b.join();
    EXPECT_EQ(done.load(), 2);
}

TEST(ListItemsAllocator, ItemsWithoutAllocatorGoToTheirFreeCallback)
{
    static int freed = 0;
    CSimpleListItem plain;
    plain.Release(); // neither allocator nor callback: left alone
    plain.freeCallback = [](CSimpleListItem*) { ++freed; };
    plain.refCount = 1;
    plain.Release();
    EXPECT_EQ(freed, 1);
}

TEST(MediaSampleData, ARecordHoldsItsBytesBehindItsFields)
{
    CListItemsAllocator* holder = nullptr;
    ErPr_ERR_DESCR d;
    CMediaSampleData* s = NewMediaSampleData(&holder, 300, &d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, 300u);
    EXPECT_EQ(s->time, 0);
    EXPECT_EQ(s->serial, 0u);
    EXPECT_GE(s->bytes, reinterpret_cast<uint8_t*>(s + 1));
    EXPECT_LE(s->bytes + 300, reinterpret_cast<uint8_t*>(s) + s->blockSize);
    std::fill(s->bytes, s->bytes + 300, uint8_t(0xAB));
    s->time = 1234;
    s->Release();
    CMediaSampleData* again = NewMediaSampleData(&holder, 200, &d);
    EXPECT_EQ(again, s); // the pool hands the block out again, fields cleared
    EXPECT_EQ(again->time, 0);
    EXPECT_EQ(again->size, 200u);
    again->Release();
    CListItemsAllocator::ReleaseHeld(&holder);
}

// A millisecond clock the test moves by hand; it counts its readings, each counted once its
// value has been taken, so a test that sees the count move knows the reader has its time.
std::atomic<uint32_t> g_now {1000};
std::atomic<int> g_reads {0};
uint32_t FakeTicks()
{
    const uint32_t now = g_now.load();
    g_reads.fetch_add(1);
    return now;
}

TEST(CritSect, SumsHoldAndWaitTimes)
{
    g_now = 1000;
    CCritSect cs(&FakeTicks);
    EXPECT_EQ(cs.CreationTime(), 1000u);
    {
        CCritSectLock lock(cs);
        g_now += 30;
        lock.Unlock();
        lock.Unlock(); // a second unlock does nothing
    }
    EXPECT_EQ(cs.HoldTime(), 30);
    EXPECT_EQ(cs.WaitTime(), 0);

    // Another thread waits while this one holds the lock for 50 ms of the fake clock.
    auto held = std::make_unique<CCritSectLock>(cs);
    const int readsBefore = g_reads.load();
    std::thread waiter([&] { CCritSectLock lock(cs); });
    while (g_reads.load() == readsBefore) // the waiter has read its start time
        std::this_thread::yield();
    g_now += 50;
    held.reset();
    waiter.join();
    EXPECT_EQ(cs.WaitTime(), 50);
    EXPECT_EQ(cs.HoldTime(), 80);
}

TEST(CritSect, SumsWrapWithTheTickCount)
{
    g_now = 0xFFFFFFF0u;
    CCritSect cs(&FakeTicks);
    {
        CCritSectLock lock(cs);
        g_now += 0x20; // past the wrap
    }
    EXPECT_EQ(cs.HoldTime(), 0x20);
}

} // namespace
