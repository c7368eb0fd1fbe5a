// The search page of the web access server scanned for its "g_SrvParms = {" line: the JSON up
// to the line end parsed into the server parameters. Checks what the session relies on: a page
// taken names a session id within its bound that a command body can carry, and the JSON taken
// is a part of the page.
#include "VqsProtocol.h"
#include "WebSess.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string page(reinterpret_cast<const char*>(data), size);
    CTxtFieldTable schema(CWebSess::SrvParmsSchema());
    std::string json, id;
    const int r = CWebSess::ScanSrvParms(page, &schema, &json, &id);
    if (r != CWebSess::kScanOk) {
        if (!id.empty())
            std::abort();
        return 0;
    }
    if (id.empty() || id.size() > 256 || !VqsProtocol::IsSafeValue(id))
        std::abort();
    if (json.empty() || json[0] != '{' || page.find(json) == std::string::npos
        || json.find("\r\n") != std::string::npos)
        std::abort();
    return 0;
}
