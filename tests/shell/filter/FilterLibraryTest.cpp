// libhvkfilt.so as a desktop host sees it: loaded by file, its four entries, its factory, its
// registration rows and its debug log.
#include "FilterReg.h"
#include "RegistryStore.h"
#include "ShellGuid.h"
#include "TempConfigRoot.h"
#include "shell/ShellRegValues.h"
#include "shell/FilterPull.h"
#include "ShellMemStream.h"
#include "shell/ShellLibrary.h"
#include "shell/ShellLibraryNeeds.h"
#include "shell/ShellTestRecording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace shelltest;
namespace hp = hvk::platform;

namespace {

const std::string kLibrary = std::string(HVK_TEST_BINARY_DIR) + "/libhvkfilt.so";
// The class key's InprocServer32 entry. Its default value holds the library's path, and the
// threading model and the debug switches are values of the same key.
const std::string kFilterKey = "Software\\Classes\\CLSID\\" + GuidToText(CLSID_HvkFilter) + "\\InprocServer32";

// A file that cannot be opened gives an empty string, so the checks for expected log lines fail
// instead of the read.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The members' order matters: root is built before lib and destroyed after it, so the library is
// loaded, used and unloaded while the temporary store is in place. The load is checked in SetUp
// because a fatal failure there skips the test body, which would otherwise call null entries.
class FilterLibrary : public ::testing::Test {
protected:
    TempConfigRoot root;
    ShellLibrary lib {kLibrary};
    void SetUp() override { ASSERT_TRUE(lib.Loaded()) << dlerror(); }
};

// That the four entries are present was settled by SetUp; here two internal names must stay
// unfound. The first is the mangled CHvkFilter::CreateInstance. dlsym on a handle searches the
// library's dependencies as well, so the names must not turn up there either.
TEST_F(FilterLibrary, ExportsOnlyTheFourEntries)
{
    EXPECT_FALSE(lib.Exports("_ZN10CHvkFilter14CreateInstanceEPK4GUIDPPv"));
    EXPECT_FALSE(lib.Exports("FilterDllGetClassObject"));
}

// A file manager or indexer that loads the filter gets no device, sound or window library with it.
TEST(FilterLibraryNeeds, NoDeviceSoundOrWindowLibrary)
{
    // Reads the library's ELF headers from disk without loading it, so this test does without the
    // fixture.
    ExpectNoDeviceSoundOrWindowLibrary(kLibrary);
}

TEST_F(FilterLibrary, AForeignClassGetsAFactoryThatMakesNothing)
{
    const CLSID foreign = CLSID_HvkPropHandler;
    HRESULT hr = S_OK;
    EXPECT_EQ(lib.Create<IFilter>(foreign, IID_IFilter, &hr), nullptr);
    EXPECT_EQ(hr, CLASS_E_CLASSNOTAVAILABLE);
    void* factory = nullptr;
    // Even for a foreign class, an interface the factory lacks is answered with E_NOINTERFACE and
    // a cleared pointer.
    EXPECT_EQ(lib.getClassObject(&foreign, &IID_IPropertyStore, &factory), E_NOINTERFACE);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(lib.canUnloadNow(), S_OK); // nothing stayed alive
}

// Follows what keeps the library in use: first the factory, then the lock alone, then lock and
// filter, then the filter alone, then nothing. Only in the last state may a host unload it.
TEST_F(FilterLibrary, StaysLoadedWhileObjectsOrLocksLive)
{
    void* out = nullptr;
    ASSERT_EQ(lib.getClassObject(&CLSID_HvkFilter, &IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(1), S_OK);
    factory->Release();
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
    IFilter* f = lib.Create<IFilter>(CLSID_HvkFilter, IID_IFilter);
    ASSERT_NE(f, nullptr);
    void* again = nullptr;
    ASSERT_EQ(lib.getClassObject(&CLSID_HvkFilter, &IID_IClassFactory, &again), S_OK);
    // The lock was taken through a factory that is gone by now and is given back through a new
    // one. This works because locks are counted for the library and not for each factory.
    EXPECT_EQ(static_cast<IClassFactory*>(again)->LockServer(0), S_OK);
    static_cast<IClassFactory*>(again)->Release();
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE); // the filter is still alive
    f->Release();
    EXPECT_EQ(lib.canUnloadNow(), S_OK);
}

TEST_F(FilterLibrary, RegistersAndUnregistersTwice)
{
    // The size counts the closing zero: 16 characters and one more make 17.
    SetRegValue("Software\\Classes\\.hvk", "", hp::kRegSz, "hvplayer.desktop", 17);
    // The second round registers over the library's own rows, and the second round below removes
    // rows that are already gone. Both have to succeed.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(lib.registerServer(), S_OK);
        EXPECT_EQ(RegText(kFilterKey), std::filesystem::canonical(kLibrary).string());
        EXPECT_EQ(RegText(kFilterKey, "ThreadingModel"), "Both");
        // These rows form the chain a host follows from a file to its filter: the extension names
        // a persistent handler, and that handler's key lists under the IFilter interface id the
        // class to create.
        EXPECT_EQ(RegText("Software\\Classes\\.hvk\\PersistentHandler"), "{3A94E6C2-5B18-4D73-9F0E-84B2C7D51A69}");
        EXPECT_EQ(
            RegText("Software\\Classes\\CLSID\\{3A94E6C2-5B18-4D73-9F0E-84B2C7D51A69}\\PersistentAddinsRegistered\\"
                    "{89BCB740-6119-101A-BCB7-00DD010655AF}"),
            GuidToText(CLSID_HvkFilter));
        EXPECT_TRUE(CFilterReg::IsRegistered(std::filesystem::canonical(kLibrary).string()));
    }
    EXPECT_EQ(RegText("Software\\Classes\\.hvk"), "hvplayer.desktop"); // the extension's own default stays
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(lib.unregisterServer(), S_OK);
        EXPECT_EQ(RegText(kFilterKey), "<none>");
        EXPECT_EQ(RegText("Software\\Classes\\.hvk\\PersistentHandler"), "<none>");
    }
    EXPECT_EQ(RegText("Software\\Classes\\.hvk"), "hvplayer.desktop");
    // A registration that cannot complete leaves no row behind (the rows written here by the
    // same code, whose store the test can make fail).
    hp::regtest::FailWriteAfter(5);
    EXPECT_NE(CFilterReg::Register(kLibrary), S_OK);
    hp::regtest::FailWriteAfter(0);
    // The rows were all removed above, so a class key found here could only be left over from the
    // failed attempt.
    EXPECT_EQ(RegText("Software\\Classes\\CLSID\\" + GuidToText(CLSID_HvkFilter)), "<none>");
}

// With "EnableDebug" and no "NameDebug" the log lies beside the library; private notes reach
// it as their size only.
TEST_F(FilterLibrary, DebugLogBesideTheLibraryKeepsPrivateNotesOut)
{
    ASSERT_EQ(lib.registerServer(), S_OK);
    const uint32_t on = 1;
    // Has to be set before the filter is created, since the log is expected to hold the
    // constructor's line already.
    SetRegValue(kFilterKey, "EnableDebug", hp::kRegDword, &on, 4);
    const std::string log = std::filesystem::canonical(kLibrary).replace_extension(".txt").string();
    // A log left by an earlier run could satisfy the checks below, so it goes first.
    std::filesystem::remove(log);
    {
        RecShape s;
        s.marks = {Mark(0, 1, 0, "public words", "Clerk", "secret remark")};
        ShellMemStream stream(Bytes(s, "log"));
        IFilter* f = lib.Create<IFilter>(CLSID_HvkFilter, IID_IFilter);
        ASSERT_NE(f, nullptr);
        void* init = nullptr;
        ASSERT_EQ(f->QueryInterface(&IID_IInitializeWithStream, &init), S_OK);
        ASSERT_EQ(static_cast<IInitializeWithStream*>(init)->Initialize(&stream, STGM_READ), S_OK);
        const Pulled p = PullAll(f);
        // The host still receives the private note in full as property 3; only the log holds it
        // back.
        EXPECT_NE(std::find(p.chunks.begin(), p.chunks.end(), "3:secret remark"), p.chunks.end());
        static_cast<IInitializeWithStream*>(init)->Release();
        // The object has two references, one from Create and one from QueryInterface. Both must go
        // before the log is read, or the destructor's line would be missing from it.
        f->Release();
    }
    const std::string text = Slurp(log);
    std::filesystem::remove(log);
    EXPECT_NE(text.find("CHvkFilter::CHvkFilter START"), std::string::npos);
    EXPECT_NE(text.find("Path: ["), std::string::npos);
    EXPECT_NE(text.find("Text:          public words"), std::string::npos);
    EXPECT_NE(text.find("Orlent.HVK.PrivNotes"), std::string::npos);
    // The size is that of "secret remark": 6 + 1 + 6 = 13.
    EXPECT_NE(text.find("(private, 13 bytes)"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("CHvkFilter::~CHvkFilter>>"), std::string::npos);
}

} // namespace
