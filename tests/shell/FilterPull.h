// Pulls every chunk out of a search filter as a host does: one line per chunk naming its
// property (System.Search.Contents or the recording set's PID) and its text, then the result
// that ended the walk.
#pragma once
#include "CodePage.h"
#include "HvkShellApi.h"
#include "ShellGuid.h"

#include <string>
#include <vector>

namespace shelltest {

struct Pulled {
    std::vector<std::string> chunks; // "<pid>:<text>" (pid 19 for the contents)
    std::vector<uint32_t> ids;
    HRESULT end = S_OK;
};

inline std::string ChunkText(IFilter* f, uint32_t piece = 64)
{
    std::u16string text;
    std::vector<HVK_WCHAR> buf(piece);
    for (;;) {
        uint32_t size = piece;
        const HRESULT hr = f->GetText(&size, buf.data());
        if (hr != S_OK && hr != FILTER_S_LAST_TEXT)
            break;
        text.append(buf.data(), size);
        if (hr == FILTER_S_LAST_TEXT)
            break;
    }
    std::string utf8;
    hvk::platform::Utf16ToUtf8(text, utf8);
    return utf8;
}

inline Pulled PullAll(IFilter* f, int most = 200)
{
    Pulled p;
    STAT_CHUNK st {};
    for (int i = 0; i < most; ++i) {
        p.end = f->GetChunk(&st);
        if (p.end != S_OK)
            break;
        p.ids.push_back(st.idChunk);
        p.chunks.push_back(std::to_string(st.attribute.psProperty.u.propid) + ":" + ChunkText(f));
    }
    return p;
}

} // namespace shelltest
