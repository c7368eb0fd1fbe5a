// Parses any text as a link of the program's protocols: a link taken must be an http or https
// address with a host and no user part, and must parse again to itself.
#include "HvkLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)CHvkLink::IsHvkUrl(text);
    std::string url, why;
    if (!CHvkLink::Parse(text, &url, &why))
        return 0;
    const bool https = url.rfind("https://", 0) == 0;
    if (!https && url.rfind("http://", 0) != 0)
        std::abort();
    const std::string authority = url.substr(https ? 8 : 7, url.find_first_of("/?#", https ? 8 : 7) - (https ? 8 : 7));
    if (authority.empty() || authority.find('@') != std::string::npos)
        std::abort();
    std::string back;
    if (!CHvkLink::Parse("hvk" + url, &back) || back != url)
        std::abort();
    return 0;
}
