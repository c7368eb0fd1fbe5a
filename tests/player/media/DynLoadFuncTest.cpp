#include "DynLoadFunc.h"
#include "ErrDescr.h"
#include "MFHelper.h"
#include "MediaTestSinks.h"
#include "ModuleMapEx.h"
#include "RmdTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace {

// The test group: three functions of one library, loaded from whichever file a test names.
struct TestGroup {
    CDynLoadFunc one {"hvk_dyn_one", HVK_DYN_FULL, CDynLoadFunc::kLeader};
    CDynLoadFunc two {"hvk_dyn_two", nullptr, CDynLoadFunc::kInner};
    CDynLoadFunc three {"hvk_dyn_three", nullptr, CDynLoadFunc::kLast};
    int Call(const CDynLoadFunc& f) const { return reinterpret_cast<int (*)()>(f.Function())(); }
};

TEST(DynLoadFunc, AGroupLoadsWhole)
{
    TestGroup g;
    EXPECT_EQ(g.three.Leader(), &g.one);
    EXPECT_EQ(g.one.Function(), nullptr);
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(g.one.LoadLocked(&d, nullptr)) << d.function << " " << d.argument;
    EXPECT_EQ(g.Call(g.one) + g.Call(g.two) + g.Call(g.three), 6);
    EXPECT_TRUE(g.one.LoadLocked(&d, nullptr)); // a loaded group stays loaded

    bool listed = false;
    for (const auto& s : CDynLoadFunc::Groups())
        if (s.library == HVK_DYN_FULL) {
            listed = true;
            EXPECT_EQ(s.functions, 3);
            EXPECT_TRUE(s.loaded);
        }
    EXPECT_TRUE(listed);
}

TEST(DynLoadFunc, AGroupWithoutItsLastFunctionLoadsNothing)
{
    TestGroup g;
    ErPr_ERR_DESCR d;
    EXPECT_FALSE(g.one.LoadLocked(&d, HVK_DYN_SHORT));
    EXPECT_STREQ(d.function, "GetProcAddress");
    EXPECT_EQ(std::string(d.argument), std::string(HVK_DYN_SHORT) + ", hvk_dyn_three");
    EXPECT_EQ(d.code, 127u);
    EXPECT_EQ(g.one.Function(), nullptr);
    EXPECT_EQ(g.two.Function(), nullptr);
    EXPECT_EQ(g.three.Function(), nullptr);
    // The library of the failed load was let go: the full one loads afterwards.
    ASSERT_TRUE(g.one.LoadLocked(&d, nullptr));
    EXPECT_EQ(g.Call(g.one), 1);
}

TEST(DynLoadFunc, AMissingLibraryIsNamed)
{
    TestGroup g;
    ErPr_ERR_DESCR d;
    EXPECT_FALSE(g.one.LoadLocked(&d, "/nonexistent/libnothing.so"));
    EXPECT_STREQ(d.function, "LoadLibrary");
    EXPECT_STREQ(d.argument, "/nonexistent/libnothing.so");
    EXPECT_EQ(d.code, 126u);
    // Without a description the failure is thrown.
    ErPr_ERR_DESCR* thrown = nullptr;
    try {
        g.one.LoadLocked(nullptr, "/nonexistent/libnothing.so");
    } catch (ErPr_ERR_DESCR* e) {
        thrown = e;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown->function, "LoadLibrary");
    ErPr_FreeErrDescr(thrown);
}

TEST(MFHelper, StartupKeepsTheOwnersFlag)
{
    LinesSink log;
    ErPr_ERR_DESCR d;
    EXPECT_TRUE(MFHelperLoad(&d, &log));
    EXPECT_TRUE(MFHelperLoad(&d, &log));
    ASSERT_LE(log.lines.size(), 1u); // the versions are named once per process
    EXPECT_EQ(MFHelperVersionText().rfind("MediaLib: avcodec ", 0), 0u);
    bool started = false;
    EXPECT_TRUE(MFHelperShutdown(&started, &d)); // never started: nothing to do
    EXPECT_FALSE(started);
    EXPECT_TRUE(MFHelperStartup(&started, &d));
    EXPECT_TRUE(MFHelperStartup(&started, &d));
    EXPECT_TRUE(started);
    EXPECT_TRUE(MFHelperShutdown(&started, &d));
    EXPECT_FALSE(started);
}

int FunctionOfTheProgram()
{
    return 42;
}

TEST(ModuleMap, LooksUpWithoutTouchingTheAddress)
{
    CModuleMap map;
    CModuleMap::Record r;
    EXPECT_FALSE(map.FindModule(0, r));
    EXPECT_EQ(r.kind, 0);
    EXPECT_FALSE(map.FindModule(0x1234, r));
    EXPECT_EQ(r.kind, 0);

    ASSERT_TRUE(map.FindModule(reinterpret_cast<uint64_t>(&FunctionOfTheProgram), r));
    EXPECT_EQ(r.kind, 2);
    EXPECT_TRUE(r.several);
    EXPECT_EQ(r.offset, reinterpret_cast<uint64_t>(&FunctionOfTheProgram) - r.base);
    EXPECT_STREQ(r.namePart, "MediaTests");

    // A function no sanitizer replaces: the sanitizers' run-times in the program intercept the
    // string functions, so that the first "strlen" found is the program's own.
    void* libcFunction = dlsym(RTLD_DEFAULT, "getpid");
    ASSERT_TRUE(map.FindModule(reinterpret_cast<uint64_t>(libcFunction), r));
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(std::string(r.namePart).rfind("libc.so", 0), 0u) << r.fileName;

    auto heap = std::make_unique<char[]>(1 << 20); // mapped apart from every module
    ASSERT_TRUE(map.FindModule(reinterpret_cast<uint64_t>(heap.get()), r));
    EXPECT_EQ(r.kind, 1);

    // An address nothing is mapped at is looked up, not read.
    ASSERT_TRUE(map.FindModule(0x10000000000ull, r));
    EXPECT_EQ(r.kind, 1);
}

TEST(ModuleMap, NamesTheLibraryAndOffsetOfALoadedFunction)
{
    void* lib = dlopen(HVK_DYN_FULL, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    void* f = dlsym(lib, "hvk_dyn_two");
    ASSERT_NE(f, nullptr);
    Dl_info info {};
    ASSERT_NE(dladdr(f, &info), 0);
    CModuleMap map; // built after the load, so it holds the library
    CModuleMap::Record r;
    ASSERT_TRUE(map.FindModule(reinterpret_cast<uint64_t>(f), r));
    EXPECT_EQ(r.kind, 3);
    EXPECT_STREQ(r.namePart, "libMediaTestLibFull.so");
    EXPECT_EQ(r.base, reinterpret_cast<uint64_t>(info.dli_fbase));
    EXPECT_EQ(r.offset, reinterpret_cast<uintptr_t>(f) - reinterpret_cast<uintptr_t>(info.dli_fbase));
    dlclose(lib);
}

struct Polymorphic {
    virtual ~Polymorphic() = default;
    virtual int Value() const { return 1; }
};

TEST(ModuleMapEx, NamesTheModuleOfAnObjectAndKeepsDistinctPaths)
{
    CModuleMapEx map;
    const Polymorphic object;
    EXPECT_EQ(RmdModuleOfObject(map, &object), "MediaTests");
    EXPECT_EQ(RmdModuleOfObject(map, &object), "MediaTests");
    ASSERT_EQ(map.Paths().size(), 1u); // the same module is listed once
    EXPECT_EQ(RmdModuleOfObject(map, nullptr), "?");

    RmdAddModulePath(map, "");
    RmdAddModulePath(map, nullptr);
    RmdAddModulePath(map, "?");
    RmdAddModulePath(map, "/usr/lib/libA.so");
    RmdAddModulePath(map, "/USR/LIB/liba.SO"); // equal without regard to case
    EXPECT_EQ(map.Paths().size(), 2u);
    RmdAddModulePath(map, std::string(400, 'x').c_str());
    EXPECT_EQ(map.Paths().back().size(), CModuleMapEx::kMaxPathLen);
    for (int i = 0; map.Paths().size() < CModuleMapEx::kMaxPaths; ++i)
        RmdAddModulePath(map, ("/lib/m" + std::to_string(i)).c_str());
    RmdAddModulePath(map, "/lib/the-257th");
    EXPECT_EQ(map.Paths().size(), CModuleMapEx::kMaxPaths);
    EXPECT_NE(map.Paths().back(), "/lib/the-257th");
}

} // namespace
