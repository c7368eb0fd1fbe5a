// Opens any bytes as a recording held in memory: the reader must answer with an error, never
// crash, hang or leak.
#include "HvkBase.h"
#include "MemFile.h"
#include "OneErrInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHvkMemFile file(data, size, "fuzz.hvk");
    CHvkBase base;
    COneErrInfo err;
    if (base.Open(&file, "fuzz.hvk", 64, nullptr, &err)) {
        // What a caller does next with an opened file.
        CHvkDock dock;
        base.GetDock(&dock);
        structHvkFNote notes;
        base.GetFNote(&notes);
        (void)base.LengthMs();
    }
    base.Close();
    return 0;
}
