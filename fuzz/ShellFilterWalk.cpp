// Hands any bytes to the search filter as a host's stream and pulls every chunk in small
// pieces, then asks the property handler for its list: both must answer with results, never
// crash, hang or leak.
#include "HvkFilter.h"
#include "PropHandler.h"
#include "ShellMemStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShellMemStream stream(std::vector<uint8_t>(data, data + size));
    void* out = nullptr;
    if (CHvkFilter::CreateInstance(&IID_IInitializeWithStream, &out) == S_OK) {
        auto* init = static_cast<IInitializeWithStream*>(out);
        init->Initialize(&stream, STGM_READ);
        void* f = nullptr;
        init->QueryInterface(&IID_IFilter, &f);
        auto* filter = static_cast<IFilter*>(f);
        STAT_CHUNK st {};
        HVK_WCHAR piece[7];
        for (int chunks = 0; chunks < 10000 && filter->GetChunk(&st) == S_OK; ++chunks) {
            uint32_t n = 7;
            while (filter->GetText(&n, piece) == S_OK)
                n = 7;
        }
        filter->Release();
        init->Release();
    }
    stream.pos = 0;
    auto* handler = new PropHandler;
    handler->Initialize(&stream, STGM_READ);
    uint32_t count = 0;
    handler->GetCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
        PROPERTYKEY key {};
        PROPVARIANT v {};
        handler->GetAt(i, &key);
        handler->GetValue(&key, &v);
        HvkPropVariantClear(&v);
    }
    handler->Release();
    return 0;
}
