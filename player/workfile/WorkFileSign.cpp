// Verification of the open recording's digital signature: the data signature over the file
// through "data#end", the tail signature over the bookmark-related chunks.
#include "WorkFile.h"

#include "HvkSign.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkStrings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kErrShortRead = 30;
const char* const kTailChunks[] = {"info", "mark", "bist", "rinf", "tabl"};
constexpr uint32_t kErrNoCert = 87;

} // namespace

void CWorkFile::LoadWSign()
{
    sign.SetRecord(hvk.GetSign().Data());
}

int CWorkFile::VerifyWSign(
    SignCheckResult& d, SignCheckResult& t, const std::function<bool()>& cancel, bool onlineTrust, int timeoutSec)
{
    StepProgressCounters();
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (v < 1100 || !sign.IsSigned())
        return 0;
    Log("SINGFILE: VerifyWSign>>");
    int result = 1;
    {
        std::lock_guard lock(csFile);
        std::vector<uint8_t> buf(65535);
        const uint64_t end = nDataOffset + GetDataEnd(true) + 8; // through "data#end"
        if (!sign.OpenVerifyMsg(CWorkSign::kData)) {
            g_MessErr.AddPoint("WFVERIFYSIGN001");
            result = -1;
        }
        for (uint64_t at = 0; result == 1 && at < end;) {
            WaitWhilePaused();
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
                continue; // an absent or empty chunk contributes nothing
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

int CWorkFile::SignAllData(const CSignCert& given, const std::function<bool()>& cancel, const std::string& passphrase)
{
    Log("SINGFILE: SignAllData>>");
    StepProgressCounters();
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    auto done = [&](int result) {
        PostToView(WMUSER_Progress, 100, 0);
        Log("SINGFILE: SignAllData<<(%s)", result == 1 ? "OK" : result == 0 ? "CANCEL" : "ERROR");
        return result;
    };
    if (!CheckWritable("WFSIGNALLDATA01"))
        return done(-1);
    if (v < 1100) {
        // Such a recording has no place for a signature: signing it would report a success
        // that is stored nowhere.
        g_MessErr.SetError("WFSIGNALLDATA02", 50, WorkStr(IDS_WF_SIGN_VERSION), GetVerText());
        return done(-1);
    }
    // Only a personal certificate with its private key signs.
    const CSignCert cert = WorkSignFindPersonal(given, passphrase);
    auto fresh = std::make_unique<CWorkSign>(&g_MessErr);
    int result = 1;
    // The models' lock before the file lock, as every save takes them.
    std::lock_guard models(csModels);
    std::lock_guard file(csFile);
    if (cert.IsEmpty()) {
        g_MessErr.SetError("WFSIGNALLDATA03", kErrNoCert,
            "No personal certificate with a private key matches the "
            "chosen one.");
        return done(-1);
    }
    if (!fresh->StartDataSign(cert)) {
        g_MessErr.AddPoint("WFSIGNALLDATA04");
        return done(-1);
    }
    const uint64_t dataEnd = GetDataEnd(true);
    const uint64_t end = nDataOffset + dataEnd + 8; // through "data#end"
    std::vector<uint8_t> buf(65535);
    for (uint64_t at = 0; at < end;) {
        WaitWhilePaused();
        if ((cancel && cancel()) || (GetLongOp().nKind != 0 && GetLongOp().bCancel)) {
            result = 0;
            break;
        }
        PostToView(WMUSER_Progress, intptr_t(dataEnd ? at * 100 / end : 0), 0);
        const uint32_t n = uint32_t(std::min<uint64_t>(buf.size(), end - at));
        uint32_t got = 0;
        try {
            got = ReadFileAt(at, n, buf.data());
        } catch (COneErrInfo* e) {
            g_MessErr.SetFromOneErr("WFSIGNALLDATA05", e);
            delete e;
            return done(-1);
        }
        if (got != n) {
            char ext[96];
            std::snprintf(ext, sizeof ext, "pos=%llX cnt=%X got=%X", static_cast<unsigned long long>(at), n, got);
            g_MessErr.SetError("WFSIGNALLDATA06", kErrShortRead, {}, std::string(ext));
            return done(-1);
        }
        if (!fresh->AddData(buf.data(), n)) {
            g_MessErr.AddPoint("WFSIGNALLDATA07");
            return done(-1);
        }
        at += n;
    }
    if (result != 1)
        return done(result);
    if (!fresh->FinishSign()) {
        g_MessErr.AddPoint("WFSIGNALLDATA08");
        return done(-1);
    }
    m_pSignPending = fresh.get();
    const bool saved = SaveWFile(true);
    m_pSignPending = nullptr;
    structHvkSign rec;
    if (!saved) {
        // The recording keeps its old signature, and so does the container's record.
        sign.GetRecord(rec);
        hvk.SetSign(rec);
        g_MessErr.AddPoint("WFSIGNALLDATA09");
        return done(-1);
    }
    fresh->GetRecord(rec);
    sign.SetRecord(rec);
    sign.ClearChanged();
    return done(1);
}

bool CWorkFile::SignTail(HvkChunkSet& set, COneErrInfo* pErr)
{
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (v < 1100)
        return true;
    CWorkSign* s = m_pSignPending;
    if (!s)
        return true; // an ordinary save carries the signature over unchanged
    auto fail = [&](const char* site) {
        if (pErr)
            pErr->SetError(site, 87, nullptr, g_MessErr.GetText().c_str());
        return false;
    };
    if (!s->StartTailSign())
        return fail("WFSIGNTAIL00001");
    for (const char* id : kTailChunks) {
        const HvkChunkSet::Record* r = set.Find(id);
        if (!r || r->bytes.empty())
            continue;
        if (v < 2100 && std::string_view(id) == "tabl") {
            std::vector<uint8_t> masked = r->bytes;
            MaskSignEntries(masked.data(), masked.size(), 7);
            if (!s->AddTailData(masked.data(), masked.size()))
                return fail("WFSIGNTAIL00002");
        } else if (!s->AddTailData(r->bytes.data(), r->bytes.size())) {
            return fail("WFSIGNTAIL00003");
        }
    }
    if (!s->FinishSign())
        return fail("WFSIGNTAIL00004");
    structHvkSign rec;
    s->GetRecord(rec);
    hvk.SetSign(rec);
    return true;
}
