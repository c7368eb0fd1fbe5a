// Verification of the open recording's digital signature: the data signature over the file
// through "data#end", the tail signature over the bookmark-related chunks.
#include "WorkFile.h"

#include "HvkSign.h"
#include "MessError.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kErrShortRead = 30;
const char* const kTailChunks[] = {"info", "mark", "bist", "rinf", "tabl"};

}  // namespace

void CWorkFile::LoadWSign()
{
    sign.SetRecord(hvk.GetSign().Data());
}

int CWorkFile::VerifyWSign(SignCheckResult& d, SignCheckResult& t, const std::function<bool()>& cancel,
                           bool onlineTrust, int timeoutSec)
{
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (v < 1100 || !sign.IsSigned())
        return 0;
    Log("SINGFILE: VerifyWSign>>");
    int result = 1;
    {
        std::lock_guard lock(csFile);
        std::vector<uint8_t> buf(65535);
        const uint64_t end = nDataOffset + GetDataEnd(true) + 8;  // through "data#end"
        if (!sign.OpenVerifyMsg(CWorkSign::kData)) {
            g_MessErr.AddPoint("WFVERIFYSIGN001");
            result = -1;
        }
        for (uint64_t at = 0; result == 1 && at < end;) {
            if (cancel && cancel()) {
                result = 0;
                break;
            }
            uint32_t n = uint32_t(std::min<uint64_t>(buf.size(), end - at));
            uint32_t got = ReadFileAt(at, n, buf.data());
            if (got != n) {
                char ext[96];
                std::snprintf(ext, sizeof ext, "pos=%llX cnt=%X got=%X", static_cast<unsigned long long>(at), n, got);
                g_MessErr.SetError("WFVERIFYSIGN002", kErrShortRead, {}, std::string(ext));
                result = -1;
                break;
            }
            sign.AddVerifyData(buf.data(), n);
            at += n;
        }
        if (result == 1 && !sign.FinishVerify(d, onlineTrust, timeoutSec))
            result = -1;
        if (result == 1 && !sign.OpenVerifyMsg(CWorkSign::kTail))
            result = -1;
        for (const char* id : kTailChunks) {
            if (result != 1)
                break;
            int64_t off = 0, size = 0;
            if (!hvk.FindChunk(id, 0, &off, &size) || size <= 0)
                continue;  // an absent or empty chunk contributes nothing
            std::vector<uint8_t> chunk(static_cast<size_t>(size));
            if (ReadFileAt(uint64_t(off), uint32_t(size), chunk.data()) != uint32_t(size)) {
                g_MessErr.SetError("WFVERIFYSIGN003", kErrShortRead);
                result = -1;
                break;
            }
            if (v < 2100 && std::string_view(id) == "tabl")
                MaskSignEntries(chunk.data(), chunk.size(), 7);
            sign.AddVerifyData(chunk.data(), chunk.size());
        }
        if (result == 1 && !sign.FinishVerify(t, onlineTrust, timeoutSec))
            result = -1;
    }
    Log("SINGFILE: VerifyWSign<<(%s)", result == 1 ? "OK" : result == 0 ? "CANCEL" : "ERROR");
    return result;
}
