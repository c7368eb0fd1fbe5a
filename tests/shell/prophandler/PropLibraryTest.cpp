// libhvkprop.so as a desktop host sees it: loaded by file, its factory for its one class, its
// registration rows and the numbered debug logs of its handlers.
#include "RegistryStore.h"
#include "ShellGuid.h"
#include "TempConfigRoot.h"
#include "shell/ShellRegValues.h"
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
namespace fs = std::filesystem;

namespace {

const std::string kLibrary = std::string(HVK_TEST_BINARY_DIR) + "/libhvkprop.so";
// Registration rows are checked under this key, and the logging test puts its debug switches in a
// subkey of it.
const std::string kClassKey = "Software\\Classes\\CLSID\\" + GuidToText(CLSID_HvkPropHandler);
const std::string kHandlerEntry
    = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.hvk";

class PropLibrary : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the temporary root
    // exists before the library loads and outlives the library object.
    TempConfigRoot root;
    ShellLibrary lib {kLibrary};
    // A fatal failure here makes gtest skip the test body, so no test calls into a library that
    // did not load.
    void SetUp() override { ASSERT_TRUE(lib.Loaded()) << dlerror(); }
};

// A file manager that loads the property handler gets no device, sound or window library with
// it.
TEST(PropLibraryNeeds, NoDeviceSoundOrWindowLibrary)
{
    ExpectNoDeviceSoundOrWindowLibrary(kLibrary);
}

TEST_F(PropLibrary, OnlyItsOwnClassGetsAFactory)
{
    // Starts as a non-null value, its own address, so that the null check below proves the refused
    // call cleared it.
    void* out = &out;
    EXPECT_EQ(lib.getClassObject(&CLSID_HvkFilter, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(lib.canUnloadNow(), S_OK);
    ASSERT_EQ(lib.getClassObject(&CLSID_HvkPropHandler, &IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    // The factory's own pointer serves as a non-null outer object, which is what asks for
    // aggregation.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), &IID_IPropertyStore, &out),
        CLASS_E_NOAGGREGATION);
    // The lock must outlive the factory that took it and be released through another one, so the
    // count has to belong to the library and not to the factory object.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    factory->Release();
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
    ASSERT_EQ(lib.getClassObject(&CLSID_HvkPropHandler, &IID_IClassFactory, &out), S_OK);
    static_cast<IClassFactory*>(out)->LockServer(0);
    static_cast<IClassFactory*>(out)->Release();
    EXPECT_EQ(lib.canUnloadNow(), S_OK);
}

TEST_F(PropLibrary, RegistersAndUnregistersTwice)
{
    // The second round registers over rows that are already there and must leave the same values.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(lib.registerServer(), S_OK);
        EXPECT_EQ(RegText(kClassKey), "HVK Property Handler");
        EXPECT_EQ(RegText(kClassKey + "\\InProcServer32"), fs::canonical(kLibrary).string());
        EXPECT_EQ(RegText(kClassKey + "\\InProcServer32", "ThreadingModel"), "Both");
        EXPECT_EQ(RegText(kHandlerEntry), GuidToText(CLSID_HvkPropHandler));
    }
    // In the second round nothing is left to remove, which must still count as success.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(lib.unregisterServer(), S_OK);
        EXPECT_EQ(RegText(kClassKey), "<none>");
        EXPECT_EQ(RegText(kHandlerEntry), "<none>");
    }
}

// Handlers made one after the other each log into a new numbered file beside "NameDebug",
// skipping numbers whose files exist.
TEST_F(PropLibrary, EachHandlerRunLogsIntoItsOwnNumberedFile)
{
    std::string tmpl = (fs::temp_directory_path() / "proplog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // mkdtemp writes the unique name into the template in place, so the folder name is copied only
    // after it.
    const std::string dir = tmpl;
    ASSERT_EQ(lib.registerServer(), S_OK);
    const uint32_t on = 1;
    SetRegValue(kClassKey + "\\InprocServer32", "EnableDebug", hp::kRegDword, &on, 4);
    const std::string name = dir + "/props.log";
    SetRegValue(kClassKey + "\\InprocServer32", "NameDebug", hp::kRegSz, name.c_str(), uint32_t(name.size() + 1));
    // The temporary stream closes at the end of the statement, so the file exists before the first
    // handler looks for a free number.
    std::ofstream(dir + "/props_001.txt") << "taken";
    RecShape s;
    s.marks = {Mark(5, 1, 0, DocketText({"C-77"}))};
    const std::vector<uint8_t> bytes = Bytes(s, "plog");
    for (int i = 0; i < 3; ++i) {
        ShellMemStream stream(bytes);
        IInitializeWithStream* h = lib.Create<IInitializeWithStream>(CLSID_HvkPropHandler, IID_IInitializeWithStream);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Initialize(&stream, STGM_READ), S_OK);
        h->Release();
    }
    // Run 0 takes 000, run 1 finds 001 taken and goes on to 002, run 2 takes 003. The destructor's
    // line is there only if Release dropped the last reference.
    for (const char* file : {"/props_000.txt", "/props_002.txt", "/props_003.txt"}) {
        std::ifstream in(dir + file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("PropHandler::PropHandler START"), std::string::npos) << file;
        EXPECT_NE(text.str().find(" C-77"), std::string::npos) << file;
        EXPECT_NE(text.str().find("PropHandler::~PropHandler_end"), std::string::npos) << file;
    }
    EXPECT_FALSE(fs::exists(dir + "/props_004.txt"));
    fs::remove_all(dir);
}

} // namespace
