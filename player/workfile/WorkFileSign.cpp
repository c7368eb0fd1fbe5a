// Verification of the open recording's digital signature: the data signature over the file
// through "data#end", the tail signature over the bookmark-related chunks.
#include "WorkFile.h"

#include "HvkSign.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkMsg.h"
#include "WorkStrings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kErrShortRead = 30;
// The order is part of what gets signed: SignTail and VerifyTailSign both feed the chunks in this
// sequence, so reordering the names changes the signed bytes and tail signatures already stored no
// longer match.
const char* const kTailChunks[] = {"info", "mark", "bist", "rinf", "tabl"};
constexpr uint32_t kErrNoCert = 87;

} // namespace

// Hands the container's stored signature record to sign, which VerifyWSign checks and which
// SignAllData reads back when its save fails.
void CWorkFile::LoadWSign()
{
    sign.SetRecord(hvk.GetSign().Data());
}

// Polled before each piece of the data signature. A pause is waited out first, so a cancel made
// during it is seen on return. An empty cancel function counts as no request, and the long
// operation's flag counts only while its nKind is not 0.
bool CWorkFile::SignCancelled(const std::function<bool()>& cancel)
{
    WaitWhilePaused();
    return (cancel && cancel()) || (GetLongOp().nKind != 0 && GetLongOp().bCancel);
}

// Succeeds only when all n bytes arrive, so a partly filled buffer is not fed to a signature.
bool CWorkFile::ReadSignPiece(uint64_t at, uint32_t n, uint8_t* buf, const char* site)
{
    COneErrInfo oe;
    const uint32_t got = ReadFileAt(at, n, buf, &oe);
    if (got == n)
        return true;
    // A read that merely ends early sets no error of its own, so it is reported as kErrShortRead
    // with hexadecimal figures: at 65535, n 34473 and 256 bytes read give "pos=FFFF cnt=86A9
    // got=100".
    if (oe.IsError()) {
        g_MessErr.SetFromOneErr(site, &oe);
        return false;
    }
    char ext[96];
    std::snprintf(ext, sizeof ext, "pos=%llX cnt=%X got=%X", static_cast<unsigned long long>(at), n, got);
    g_MessErr.SetError(site, kErrShortRead, {}, std::string(ext));
    return false;
}

// Gives 1 when FinishVerify succeeds, 0 on cancel and -1 on an error. VerifyWSign calls it with
// csFile held.
int CWorkFile::VerifyDataSign(SignCheckResult& d, const std::function<bool()>& cancel, bool onlineTrust, int timeoutSec)
{
    if (!sign.OpenVerifyMsg(CWorkSign::kData)) {
        g_MessErr.AddPoint("WFVERIFYSIGN001");
        return -1;
    }
    std::vector<uint8_t> buf(65535);
    // SignAllData computes the same end, and the two must stay equal. If nDataOffset and the data
    // end add up to 100000, end is 100008 and the loop reads 65535 and then 34473 bytes, posting 0
    // and then 65 percent.
    const uint64_t end = nDataOffset + GetDataEnd(true) + 8; // through "data#end"
    for (uint64_t at = 0; at < end;) {
        if (SignCancelled(cancel))
            return 0;
        PostToView(WMUSER_Progress, intptr_t(at * 100 / end), 0);
        const uint32_t n = uint32_t(std::min<uint64_t>(buf.size(), end - at));
        if (!ReadSignPiece(at, n, buf.data(), "WFVERIFYSIGN002"))
            return -1;
        sign.AddVerifyData(buf.data(), n);
        at += n;
    }
    return sign.FinishVerify(d, onlineTrust, timeoutSec) ? 1 : -1;
}

// Rebuilds from the file the byte sequence that SignTail took from the chunk set. There is no
// cancel poll here, so the result is 1 or -1.
int CWorkFile::VerifyTailSign(SignCheckResult& t, bool onlineTrust, int timeoutSec)
{
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (!sign.OpenVerifyMsg(CWorkSign::kTail))
        return -1;
    for (const char* id : kTailChunks) {
        int64_t off = 0, size = 0;
        if (!hvk.FindChunk(id, 0, &off, &size) || size <= 0)
            continue; // an absent or empty chunk contributes nothing
        std::vector<uint8_t> chunk(static_cast<size_t>(size));
        if (!ReadSignPiece(uint64_t(off), uint32_t(size), chunk.data(), "WFVERIFYSIGN003"))
            return -1;
        // Below version 21.00 the entries of "tabl" are masked before they count. SignTail masks
        // under the same version limit and with the same argument; changing one side alone breaks
        // the match.
        if (v < 2100 && std::string_view(id) == "tabl")
            MaskSignEntries(chunk.data(), chunk.size(), 7);
        sign.AddVerifyData(chunk.data(), chunk.size());
    }
    return sign.FinishVerify(t, onlineTrust, timeoutSec) ? 1 : -1;
}

// Gives 1 only when both signatures verify. 0 means a cancel, but also a version below 11.00 or an
// unsigned recording; those two return before any progress is posted, and d and t stay untouched.
int CWorkFile::VerifyWSign(
    SignCheckResult& d, SignCheckResult& t, const std::function<bool()>& cancel, bool onlineTrust, int timeoutSec)
{
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (v < 1100 || !sign.IsSigned())
        return 0;
    Log("SINGFILE: VerifyWSign>>");
    StepProgressCounters();
    int result = 0;
    {
        // One lock spans both checks, so the data and tail signatures are judged against the same
        // state of the file.
        std::lock_guard lock(csFile);
        result = VerifyDataSign(d, cancel, onlineTrust, timeoutSec);
        if (result == 1)
            result = VerifyTailSign(t, onlineTrust, timeoutSec);
    }
    PostToView(WMUSER_Progress, 100, 0);
    Log("SINGFILE: VerifyWSign<<(%s)", result == 1 ? "OK" : result == 0 ? "CANCEL" : "ERROR");
    return result;
}

// Signs in two stages: the data signature is made here from the file, then SaveWFile runs with
// m_pSignPending set so that SignTail can add the tail signature. The result is 1, 0 on cancel or
// -1 on an error.
int CWorkFile::SignAllData(const CSignCert& given, const std::function<bool()>& cancel, const std::string& passphrase)
{
    Log("SINGFILE: SignAllData>>");
    StepProgressCounters();
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    // Each return below goes through this, so the view's progress reaches 100 and the log entry is
    // closed on failure and cancel too.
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
    // The new signature is built in a separate object, so sign keeps the old record until the save
    // has succeeded.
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
        if (SignCancelled(cancel)) {
            result = 0;
            break;
        }
        PostToView(WMUSER_Progress, intptr_t(dataEnd ? at * 100 / end : 0), 0);
        const uint32_t n = uint32_t(std::min<uint64_t>(buf.size(), end - at));
        if (!ReadSignPiece(at, n, buf.data(), "WFSIGNALLDATA06"))
            return done(-1);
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
    // SignTail takes this pointer as the sign that a new signature is being made. It points into a
    // local object, so it must be null again before any return.
    m_pSignPending = fresh.get();
    const bool saved = SaveWFile(true);
    m_pSignPending = nullptr;
    structHvkSign rec;
    // SignTail may already have put the new record into hvk before the save failed, so the record
    // still held by sign is written back over it.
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

// Works on the chunks about to be saved, not on those in the file. It returns true without
// touching the signature when the version has none or no signing is pending; false reports a
// failed signature step.
bool CWorkFile::SignTail(HvkChunkSet& set, COneErrInfo* pErr)
{
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (v < 1100)
        return true;
    CWorkSign* s = m_pSignPending;
    if (!s)
        return true; // an ordinary save carries the signature over unchanged
    // The signature object reports through g_MessErr, while the save reads pErr, so the text is
    // carried over. A null pErr loses only the text, not the failure.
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
            // The mask goes on a copy, because the set's own bytes are the ones to be saved and
            // must stay unmasked.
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
    // The finished record now covers both signatures and goes into hvk; sign follows in
    // SignAllData once the save is known to be good.
    structHvkSign rec;
    s->GetRecord(rec);
    hvk.SetSign(rec);
    return true;
}
