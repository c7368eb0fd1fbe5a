// Reads any bytes as an in-band part-time channel record of a recording in progress, twice
// (the reader meets a record again after a seek): the model must refuse damage with an error
// and -1, never read outside the bytes, crash or leak, and answer its look-ups afterwards.
#include "WorkPtc.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWorkPtc ptc;
    const PtcRate rate {8000, 16000, 2};
    ptc.SetWaveFmt(&rate);
    bool isNew = false;
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t mask = ptc.AddInBand(2100, data, size, 16000u * pass, 100u + 16000u * pass, &isNew);
        if (mask != -1) {
            (void)ptc.GetActivationText(mask);
            (void)ptc.GetDeactivationText(mask);
        }
    }
    (void)ptc.GetChnlMaskAt(8000);
    std::vector<std::string> texts;
    (void)ptc.GetInfoTexts(&texts);
    return 0;
}
