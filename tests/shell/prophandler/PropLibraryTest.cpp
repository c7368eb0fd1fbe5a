// libhvkprop.so as a desktop host sees it: loaded by file, its factory for its one class, its
// registration rows and the numbered debug logs of its handlers.
#include "RegistryStore.h"
#include "ShellGuid.h"
#include "TempConfigRoot.h"
#include "ShellMemStream.h"
#include "shell/ShellLibrary.h"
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
const std::string kClassKey = "Software\\Classes\\CLSID\\" + GuidToText(CLSID_HvkPropHandler);
const std::string kHandlerEntry
    = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.hvk";

std::string Value(const std::string& key, const char* name = "")
{
    hp::RegKey k = nullptr;
    if (hp::RegOpenKey(hp::RegLocalMachine(), key.c_str(), hp::kKeyRead, &k) != 0)
        return "<none>";
    std::vector<uint8_t> data;
    const uint32_t e = hp::RegGetValue(k, name, nullptr, &data);
    hp::RegCloseKey(k);
    return e ? "<none>" : std::string(reinterpret_cast<const char*>(data.data()));
}

void SetValue(const std::string& key, const char* name, uint32_t type, const void* data, uint32_t size)
{
    hp::RegKey k = nullptr;
    ASSERT_EQ(hp::RegCreateKey(hp::RegLocalMachine(), key.c_str(), hp::kKeyAllAccess, &k), 0u);
    ASSERT_EQ(hp::RegSetValue(k, name, type, static_cast<const uint8_t*>(data), size), 0u);
    hp::RegCloseKey(k);
}

class PropLibrary : public ::testing::Test {
protected:
    TempConfigRoot root;
    ShellLibrary lib {kLibrary};
    void SetUp() override { ASSERT_TRUE(lib.Loaded()) << dlerror(); }
};

TEST_F(PropLibrary, OnlyItsOwnClassGetsAFactory)
{
    void* out = &out;
    EXPECT_EQ(lib.getClassObject(&CLSID_HvkFilter, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(lib.canUnloadNow(), S_OK);
    ASSERT_EQ(lib.getClassObject(&CLSID_HvkPropHandler, &IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), &IID_IPropertyStore, &out),
        CLASS_E_NOAGGREGATION);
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
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(lib.registerServer(), S_OK);
        EXPECT_EQ(Value(kClassKey), "HVK Property Handler");
        EXPECT_EQ(Value(kClassKey + "\\InProcServer32"), fs::canonical(kLibrary).string());
        EXPECT_EQ(Value(kClassKey + "\\InProcServer32", "ThreadingModel"), "Both");
        EXPECT_EQ(Value(kHandlerEntry), GuidToText(CLSID_HvkPropHandler));
    }
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(lib.unregisterServer(), S_OK);
        EXPECT_EQ(Value(kClassKey), "<none>");
        EXPECT_EQ(Value(kHandlerEntry), "<none>");
    }
}

// Handlers made one after the other each log into a new numbered file beside "NameDebug",
// skipping numbers whose files exist.
TEST_F(PropLibrary, EachHandlerRunLogsIntoItsOwnNumberedFile)
{
    std::string tmpl = (fs::temp_directory_path() / "proplog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(lib.registerServer(), S_OK);
    const uint32_t on = 1;
    SetValue(kClassKey + "\\InprocServer32", "EnableDebug", hp::kRegDword, &on, 4);
    const std::string name = dir + "/props.log";
    SetValue(kClassKey + "\\InprocServer32", "NameDebug", hp::kRegSz, name.c_str(), uint32_t(name.size() + 1));
    std::ofstream(dir + "/props_001.txt") << "taken";
    Spec s;
    s.marks = {Mark(5, 1, 0, DocketText({"C-77"}))};
    const std::vector<uint8_t> bytes = Bytes(s, "plog");
    for (int i = 0; i < 3; ++i) {
        ShellMemStream stream(bytes);
        IInitializeWithStream* h = lib.Create<IInitializeWithStream>(CLSID_HvkPropHandler, IID_IInitializeWithStream);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Initialize(&stream, STGM_READ), S_OK);
        h->Release();
    }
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
