// The long-operation runner: the end comes back on the owner's thread with the work's result,
// a stopped run cancels and never answers, and its late end does not answer a later run.
#include "AppTestApp.h"
#include "LongOpRun.h"
#include "MessError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

TEST(LongOpRun, EndsOnTheOwnersThreadWithTheResultOrTheThrownSite)
{
    AppTestApp();
    CWorkFile::LongOp op;
    CLongOpRun run(op);
    std::vector<int> ends;
    const auto owner = std::this_thread::get_id();
    bool onOwner = true;
    ASSERT_TRUE(run.Start(
        "TESTRUNSITE0001", [] { return 7; },
        [&](int r) {
            onOwner = onOwner && std::this_thread::get_id() == owner;
            ends.push_back(r);
        }));
    EXPECT_FALSE(run.Start(
        "TESTRUNSITE0001", [] { return 8; }, nullptr)); // busy
    ASSERT_TRUE(WaitUntil([&] { return !ends.empty(); }));
    EXPECT_FALSE(run.IsBusy());
    g_MessErr.Clear();
    ASSERT_TRUE(run.Start(
        "TESTRUNSITE0002", []() -> int { throw std::runtime_error("x"); }, [&](int r) { ends.push_back(r); }));
    ASSERT_TRUE(WaitUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends, (std::vector<int> {7, -1}));
    EXPECT_TRUE(onOwner);
    EXPECT_NE(g_MessErr.GetPoint().find("TESTRUNSITE0002"), std::string::npos) << g_MessErr.GetPoint();
}

TEST(LongOpRun, AStoppedRunsLateEndDoesNotAnswerTheNextRun)
{
    AppTestApp();
    CWorkFile::LongOp op;
    CLongOpRun run(op);
    std::vector<int> ends;
    ASSERT_TRUE(run.Start(
        "TESTRUNSITE0003",
        [&op] {
            while (!op.bCancel)
                std::this_thread::yield();
            return 1;
        },
        [&](int r) { ends.push_back(r); }));
    run.Stop(); // its end event is still queued
    EXPECT_FALSE(run.IsBusy());
    op.bCancel = false;
    std::atomic<bool> release {false};
    ASSERT_TRUE(run.Start(
        "TESTRUNSITE0003",
        [&release] {
            while (!release)
                std::this_thread::yield();
            return 2;
        },
        [&](int r) { ends.push_back(r); }));
    // The first run's end arrives while the second still works: nothing answers it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(run.IsBusy());
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<int> {2}));
}
