// Reads any bytes as an auto-bookmark side file held in memory: the reader must refuse damage
// with an error, never read outside the bytes, crash or leak.
#include "HvkKtb.h"
#include "MessError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMessError err(1);
    HvkKtbContent content;
    if (CHvkKtb::ReadImage(data, size, "fuzz.ktb", content, &err)) {
        (void)content.notes.IsEmpty();
        (void)content.mark.size();
    }
    return 0;
}
