// Takes any bytes as the bookmark document of a recording and reads it both ways: in one pass
// and through the node tree. Neither may crash, hang or read outside the bytes, and a document
// the one-pass reader takes must read through the tree with the very same bookmarks, edit
// version and flags (else the harness stops the run). Input: a byte choosing the file version,
// then the document.
#include "HvkBookStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool SameBook(const CHvkBook& a, const CHvkBook& b)
{
    return a.marks == b.marks && a.nEditVer == b.nEditVer && a.bHasEvents == b.bHasEvents
        && a.bHasSealMarks == b.bHasSealMarks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const uint32_t kVersions[] = {2100, 2200, 1900, 1200, 800};
    const uint32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    const HvkWaveFields wave {8000, 16000, 2};
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CHvkBook stream, tree;
    const bool took = CHvkBookStream(version, wave).Read(text, stream);
    const bool read = CHvkBook::ParseXmlTree(version, wave, text.data(), text.size(), tree, nullptr);
    if (took && (!read || !SameBook(stream, tree)))
        std::abort();
    return 0;
}
