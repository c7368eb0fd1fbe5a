// The stream loader of value trees reads settings transfer files, which come from outside. Any
// input must be refused or loaded without a crash, a leak or a huge allocation; what loads must
// save again and load back to an equal tree.
#include "RegNode.h"
#include "RegValue.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    // The first byte picks the key text, so both cipher keys are exercised.
    const char* key = (data[0] & 1) ? "fuzzkey1" : nullptr;
    const int keyLen = key ? 8 : 0;
    CRegNode node;
    const int64_t used = node.Load(data + 1, static_cast<int64_t>(size - 1), nullptr, key, keyLen);
    if (used < 0)
        return 0;
    if (used > static_cast<int64_t>(size - 1))
        std::abort();
    const int64_t len = node.GetStreamSize(key, keyLen);
    if (len < 0)
        return 0; // e.g. a cipher mode that only loads because no item needs it
    std::vector<uint8_t> buf(static_cast<size_t>(len));
    if (node.Save(buf.data(), len, nullptr, key, keyLen) != len)
        std::abort();
    CRegNode again;
    if (again.Load(buf.data(), len, nullptr, key, keyLen) != len)
        std::abort();
    if (!CRegNode::Equals(&node, &again, 1))
        std::abort();
    (void)node.GetText(1, 1);
    return 0;
}
