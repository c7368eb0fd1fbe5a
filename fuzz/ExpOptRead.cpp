// Reads any bytes as a settings transfer file into a tree of the caller's (nothing reaches the
// settings store) and runs the import filter over what was read: a file must be refused with an
// error or read; the filter must leave only what it may import.
#include "ExpOptFile.h"
#include "ExpOptFilter.h"
#include "MainOpt.h"
#include "MessError.h"
#include "RegNode.h"
#include "fuzz/FuzzRamFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = FuzzRamFile("fuzz-expopt");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static CMainOpt rules;
    ExpOptHeader h;
    h.keyPath = "Software\\Varnel\\HalvernPlayer";
    h.major = 9;
    CMessError err(1);
    CExpOptFile file(0, h, &err);
    std::unique_ptr<CRegNode> tree;
    uint32_t version = 0;
    if (file.Read(path, &tree, false, 0, &version, nullptr) && tree) {
        CExpOptFilter filter(rules);
        (void)filter.CheckImport(*tree, &err);
        (void)tree->GetText(1, 1);
    }
    std::remove(path.c_str());
    return 0;
}
