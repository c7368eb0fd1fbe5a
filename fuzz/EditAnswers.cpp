// The answers of the editing commands as the editing session checks them: the answer to
// "EditFlPl" (the refusals and the rebuild question), the answer to an edit operation, and the
// file link built from a "PlPlyFile" answer's three texts. The first byte chooses the check.
// Checks what the manager relies on: a refusal is a failure, a rebuild question fails without
// an error, an accepted answer records nothing, and a link built is "hvk" and either the full
// web address or the file folder's link to the file.
#include "EdWbSess.h"
#include "MessError.h"

#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

void CheckEditFlPl(CEdWbSess& s, CMessError& err, const std::string& answer)
{
    bool canEditCase = true, rebuild = true;
    const bool ok = s.CheckEditFlPl(answer, &canEditCase, &rebuild);
    if (ok && (rebuild || err.IsError()))
        std::abort();
    if (rebuild && (ok || err.IsError()))
        std::abort();
    if (!ok && !rebuild && !err.IsError())
        std::abort();
}

void CheckEdFlPlOp(CEdWbSess& s, CMessError& err, const std::string& answer)
{
    bool noRights = true;
    const bool ok = s.ReadEdFlPlOpAnswer(answer, &noRights);
    if (ok == err.IsError() || (!ok && noRights))
        std::abort();
}

void CheckFileLink(CEdWbSess& s, CMessError& err, const std::string& texts)
{
    // FullURL, GUID and the file, one a line.
    const size_t a = texts.find('\n');
    const size_t b = a == std::string::npos ? a : texts.find('\n', a + 1);
    const std::string full = texts.substr(0, a);
    const std::string guid = a == std::string::npos ? std::string() : texts.substr(a + 1, b - a - 1);
    const std::string file = b == std::string::npos ? std::string() : texts.substr(b + 1);
    std::string link;
    const bool ok = s.BuildFileLink(full, guid, file, &link, &err);
    if (ok == err.IsError())
        std::abort();
    if (!ok)
        return;
    if (!full.empty()) {
        // A full address is taken as it stands, and only a web one.
        std::string scheme = full.substr(0, 8);
        for (char& c : scheme)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (link != "hvk" + full || (scheme.compare(0, 7, "http://") != 0 && scheme != "https://"))
            std::abort();
    } else if (file.empty() || link.compare(0, 3 + s.GetFileFolder().size(), "hvk" + s.GetFileFolder()) != 0
        || link.size() < file.size() + 1
        || link.compare(link.size() - file.size() - 1, std::string::npos, "/" + file) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CMessError err(1);
    CEdWbSess s(&err, nullptr, nullptr);
    switch (data[0] % 3) {
    case 0: CheckEditFlPl(s, err, text); break;
    case 1: CheckEdFlPlOp(s, err, text); break;
    default: CheckFileLink(s, err, text); break;
    }
    return 0;
}
