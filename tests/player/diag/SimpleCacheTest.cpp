/*
 * Checks a cache of 50 slots that drops entries in the order they were added, whatever was looked
 * up since, and compares keys without regard to case. A small subclass notes each released value
 * in a vector owned by the test, so the tests can tell which values went and when.
 */
#include "SimpleCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what it releases, as the caches of handles do.
class CountingCache : public CSimpleCache<50, std::string, int> {
public:
    explicit CountingCache(std::vector<int>* removed) : m_Removed(removed) { }
    // Must be called here: once the base destructor runs, a virtual call no longer reaches this
    // class's OnRemove, and the remaining values would go unrecorded.
    ~CountingCache() override { RemoveAll(); }

protected:
    void OnRemove(int& value) override { m_Removed->push_back(value); }

private:
    std::vector<int>* m_Removed;
};

TEST(SimpleCache, TheFiftyFirstKeyDropsTheFirstAndLookupsDoNotRefresh)
{
    std::vector<int> removed;
    CountingCache cache(&removed);
    for (int i = 0; i < 50; ++i)
        cache.Add("key" + std::to_string(i), i);
    ASSERT_NE(cache.Lookup("KEY0"), nullptr); // no refresh, and no regard to case
    EXPECT_EQ(*cache.Lookup("Key0"), 0);
    EXPECT_TRUE(removed.empty());
    cache.Add("key50", 50);
    EXPECT_EQ(removed, std::vector<int>({0}));
    EXPECT_EQ(cache.Lookup("key0"), nullptr);
    EXPECT_NE(cache.Lookup("key1"), nullptr);
    EXPECT_EQ(cache.Count(), 50u);
    cache.Add("key51", 51);
    EXPECT_EQ(removed, std::vector<int>({0, 1}));
    // The dropped key comes back in the next slot.
    cache.Add("key0", 100);
    // The new key0 took the slot of key2, by then the oldest entry, so value 2 is released.
    EXPECT_EQ(*cache.Lookup("key0"), 100);
    EXPECT_EQ(removed, std::vector<int>({0, 1, 2}));
}

TEST(SimpleCache, AddingAPresentKeyReplacesItsValueInPlace)
{
    std::vector<int> removed;
    CountingCache cache(&removed);
    cache.Add("a", 1);
    cache.Add("A", 2);
    EXPECT_EQ(*cache.Lookup("a"), 2);
    EXPECT_EQ(removed, std::vector<int>({1}));
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(SimpleCache, RemoveAllAndTheEndReleaseEveryValue)
{
    std::vector<int> removed;
    {
        CountingCache cache(&removed);
        cache.Add("a", 1);
        cache.Add("b", 2);
        cache.RemoveAll();
        EXPECT_EQ(removed.size(), 2u);
        EXPECT_EQ(cache.Lookup("a"), nullptr);
        cache.Add("c", 3);
    }
    // RemoveAll released 1 and 2, the destructor released 3.
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed.back(), 3);
}

} // namespace
