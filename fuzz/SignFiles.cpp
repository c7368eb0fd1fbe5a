// Reads any bytes as the outside input of signing: a detached CMS signature of a recording
// (first byte even), checked over fixed bytes as the verification does, or a personal PKCS #12
// certificate file (odd), loaded with an empty passphrase. Each must be refused or taken,
// never crash or leak.
#include "HvkSign.h"
#include "MessError.h"
#include "WorkSign.h"
#include "fuzz/FuzzRamFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

const uint8_t kSigned[] = "ORLTWQMS the signed bytes of a recording data#end";

void Verify(const uint8_t* data, size_t size)
{
    structHvkSign rec;
    rec.data.assign(data, data + size);
    rec.tail.assign(data, data + size);
    CMessError err(1);
    CWorkSign sign(&err);
    sign.SetRecord(rec);
    for (CWorkSign::Which w : {CWorkSign::kData, CWorkSign::kTail}) {
        if (!sign.OpenVerifyMsg(w))
            continue;
        SignCheckResult r;
        if (sign.AddVerifyData(kSigned, sizeof kSigned - 1))
            (void)sign.FinishVerify(r, false, 0);
    }
    (void)sign.GetSignerText();
}

void LoadP12(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzRamFile("fuzz-p12");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const CSignCert c = WorkSignLoadP12(path, "");
    if (!c.IsEmpty())
        (void)c.GetDisplayName(false), (void)c.GetDisplayName(true);
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    if (data[0] & 1)
        LoadP12(data + 1, size - 1);
    else
        Verify(data + 1, size - 1);
    return 0;
}
