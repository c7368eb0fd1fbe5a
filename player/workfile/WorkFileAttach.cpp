// Attachments of the open recording: appending a file as a record behind the audio, reading a
// record's description, extracting it into the private attachment folder and blanking it.
// An append writes the footers twice, first behind room for the record and then behind the
// record, so the file is a complete recording at every moment.
#include "WorkFile.h"

#include "CryptData.h"
#include "FileInfoText.h"
#include "HvkBytes.h"
#include "MPfFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "RegAccess.h"
#include "AppInfo.h"
#include "STLHelper.h"
#include "WorkAttach.h"
#include "WorkSeal.h"
#include "WorkStrings.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

constexpr uint32_t kAttachErrBadRecord = 13;
constexpr uint32_t kErrNotUnlocked = 5;
constexpr uint32_t kErrDiskFull = 112;
constexpr size_t kAttachPiece = 65535;
constexpr uint32_t kOpenSourceRead = FileOpenFlags::modeRead | FileOpenFlags::shareDenyWrite;
const uint8_t kDataEnd[8] = {'d', 'a', 't', 'a', '#', 'e', 'n', 'd'};
// Test hook step after each piece of an attachment record is written.
constexpr int kStepRecordPiece = 5;

uint64_t LocalFileTimeNow()
{
    const time_t t = time(nullptr);
    struct tm lt { };
    localtime_r(&t, &lt);
    return FileTimeNow() + uint64_t(int64_t(lt.tm_gmtoff) * 10000000);
}

// Bytes free to the user in the folder; false when it cannot be told.
bool FreeBytes(const std::string& folder, uint64_t* out)
{
    struct statvfs sv { };
    if (statvfs(folder.empty() ? "." : folder.c_str(), &sv) != 0)
        return false;
    *out = uint64_t(sv.f_bavail) * sv.f_frsize;
    return true;
}

bool CheckFreeSpace(const std::string& folder, uint64_t need, const char* site, CMessError& err)
{
    uint64_t free = 0;
    if (!FreeBytes(folder, &free) || free >= need)
        return true;
    err.SetError(
        site, kErrDiskFull, WorkStrF(IDS_WF_DISK_SPACE, folder.c_str(), GetSizeText(int64_t(need - free)).c_str()));
    return false;
}

// Remembers an extracted copy, so the application deletes it at its next start or end.
void AddToOpenAttachList(const std::string& path)
{
    CMessError err;
    CRegAccess reg(&err);
    // The path is one key name: no separator of the store's key paths may stay in it.
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string key = CAppInfo().GetRegistryRoot() + "\\OpenAttachList\\" + name;
    uint8_t stamp[kAttachStampSize];
    if (reg.Open(HKEY_CURRENT_USER, key.c_str(), KEY_SET_VALUE | KEY_CREATE_SUB_KEY) != 1
        || reg.SetStr("", path.c_str()) != 1
        || (AttachCopyStamp(path, stamp) && reg.SetBin(kAttachStampValue, stamp, kAttachStampSize) != 1))
        err.Prot(FormatStr("OpenAttachList: add to list with ERROR=%d [%s]", int(err.GetCode()), path.c_str()));
}

} // namespace

bool CWorkFile::WriteAttachPE(uint32_t id)
{
    Log("WriteAttachPE>>");
    bool ok = false;
    {
        std::lock_guard models(csModels);
        uint32_t oldFlags = 0;
        bool reopened = false;
        if (CheckWritable("WFWRITEATTACH01") && ReopenForWrite(&oldFlags, &reopened, nullptr)) {
            ok = AppendAttach(id, true);
            if (!RestoreOpenMode(oldFlags, reopened, nullptr))
                ok = false;
        }
    }
    Log("WriteAttachPE<< (res=%s)", ok ? "OK" : "ERROR");
    return ok;
}

// One append: the item's attachment, its source file and the record being built for it.
struct CWorkFile::AttachJob {
    uint32_t id = 0;
    std::string src;
    CMPfFile source;
    uint64_t P = 0; // data position of the record: the data end before it
    BookTime crLoc = 0;
    bool seal = false;
    uint64_t S = 0;            // bytes of the source file
    std::vector<uint8_t> info; // the record's info block
    uint64_t T = 0;            // length of the whole record
    // What the append changes in memory, as it was before.
    std::vector<HvkChunkEntry> chunks;
    HvkCsumBlock csum;
    uint64_t dataLen = 0;
    CHvkRInf rinf;
    int64_t itemDataPos = 0;
    ~AttachJob() { source.Close(); }
};

// Steps 2-3: the item's attachment texts and whether it is to be sealed.
bool CWorkFile::AttachReadItem(AttachJob& j, std::string* note)
{
    int64_t oldSize = 0;
    uint32_t itemFlags = 0;
    std::string name;
    if (!book.GetItemAttach(j.id, &j.crLoc, &oldSize, &itemFlags, note, &name)) {
        g_MessErr.SetError("WFAPPENDATTACH3", 87, {}, FormatStr("id=%08X", j.id));
        g_MessErr.AddPoint("WFAPPENDATTACH4");
        return false;
    }
    if (j.src.empty())
        j.src = name;
    j.seal = itemFlags & 2;
    if (j.seal && (!bPassword || key.GetKey().empty())) {
        // A file meant to be sealed is never stored clear behind the user's back.
        g_MessErr.SetError("WFAPPENDATTACH5", kErrNotUnlocked, WorkStr(IDS_WF_ATTACH_SEAL_LOCKED));
        g_MessErr.AddPoint("WFAPPENDATTACH6");
        return false;
    }
    return true;
}

// Steps 4-5: the source file opened, its length, and room for it beside the recording.
bool CWorkFile::AttachOpenSource(AttachJob& j)
{
    COneErrInfo oe;
    if (!j.source.Open(j.src, kOpenSourceRead, &oe)) {
        g_MessErr.SetFromOneErr("WFAPPENDATTACH7", &oe);
        g_MessErr.AddPoint("WFAPPENDATTACH8");
        return false;
    }
    try {
        j.S = j.source.GetLength();
    } catch (COneErrInfo* e) {
        g_MessErr.SetFromOneErr("WFAPPENDATTACH9", e);
        delete e;
        g_MessErr.AddPoint("WFAPPENDATTAC10");
        return false;
    }
    const std::string recPath = hvk.GetFile() ? hvk.GetFile()->GetFilePath() : strFileName;
    const std::string folder = std::filesystem::path(recPath).parent_path().string();
    if (!CheckFreeSpace(folder, j.S, "WFAPPENDATTAC11", g_MessErr)) {
        g_MessErr.AddPoint("WFAPPENDATTAC12");
        return false;
    }
    return true;
}

// Step 7: the info block (flags, data size, creation time, source path and note, each text
// ending in 0) and the record's length.
void CWorkFile::AttachInfoBlock(AttachJob& j, const std::string& note)
{
    j.info.assign(20, 0);
    HvkLe::PutU32(j.info.data(), j.seal ? 2 : 0);
    HvkLe::PutU64(j.info.data() + 4, j.S);
    HvkLe::PutU64(j.info.data() + 12, uint64_t(j.crLoc));
    j.info.insert(j.info.end(), j.src.begin(), j.src.end());
    j.info.push_back(0);
    j.info.insert(j.info.end(), note.begin(), note.end());
    j.info.push_back(0);
    j.T = uint64_t(j.info.size()) + 36 + j.S;
}

// Steps 9-10: the record written where "data#end" stood, with a new "data#end" behind it, the
// checksums kept up to date. On failure the entry checksums are put back.
bool CWorkFile::AttachWriteRecord(AttachJob& j)
{
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    const bool entrySums = bNotExported && v >= 1100;
    const uint64_t P = j.P, T = j.T;
    const uint32_t X = uint32_t(j.info.size());
    std::lock_guard file(csFile);
    if (entrySums && rinf.GetCount() == 0) {
        const uint64_t now = LocalFileTimeNow();
        rinf.AddSession({}, {}, nullptr, nullptr, GetDataEnd(false), &now);
    }
    std::vector<int32_t> oldEntries;
    for (uint32_t i = 0; i < rinf.GetCount(); ++i)
        oldEntries.push_back(rinf.GetCtrlSum(i));
    uint32_t sum = hvk.m_csum.data;
    if (v >= 602)
        sum -= CalcChecksum(kDataEnd, 8, P + 12);
    IMPfFile* f = hvk.GetFile();
    auto put = [&](uint64_t pos, const uint8_t* p, size_t n, bool entry) {
        if (v >= 602)
            sum += CalcChecksum(p, uint32_t(n), pos + 12);
        if (entry && entrySums)
            SealUpdateEntrySums(rinf, pos, nullptr, p, n, false, &g_MessErr);
        f->Seek(int64_t(nDataOffset + pos), IMPfFile::begin);
        f->Write(p, uint32_t(n));
        hvk.StepHook(kStepRecordPiece);
    };
    try {
        // The opening tag goes last: until it stands the old end of the data is intact.
        std::vector<uint8_t> head(20);
        std::memcpy(head.data(), "attx#bgn", 8);
        HvkLe::PutU64(head.data() + 8, T);
        HvkLe::PutU32(head.data() + 16, X);
        put(P + 8, head.data() + 8, 12, true);
        put(P + 20, j.info.data(), X, true);
        std::vector<uint8_t> buf(kAttachPiece);
        const std::string& ck = key.GetKey();
        for (uint64_t at = 0; at < j.S;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(kAttachPiece, j.S - at));
            j.source.ReadExact(buf.data(), n);
            if (j.seal)
                CryptData_CryptOnceInPlace(ck, buf.data(), int32_t(n));
            put(P + 20 + X + at, buf.data(), n, true);
            at += n;
        }
        uint8_t tailRec[16];
        HvkLe::PutU64(tailRec, T);
        std::memcpy(tailRec + 8, "attx#end", 8);
        put(P + T - 16, tailRec, 16, true);
        put(P + T, kDataEnd, 8, false);
        put(P, head.data(), 8, true);
        f->Flush();
    } catch (COneErrInfo* e) {
        g_MessErr.SetFromOneErr("WFAPPENDATTAC15", e);
        delete e;
        for (uint32_t i = 0; i < oldEntries.size(); ++i)
            rinf.SetCtrlSum(i, oldEntries[i]);
        return false;
    }
    hvk.m_csum.data = sum;
    return true;
}

// Step 11: the item and the ends take the complete record.
void CWorkFile::AttachCommit(const AttachJob& j)
{
    book.SetItemAttPos(j.id, int64_t(j.S));
    const int sealedBit = j.seal ? 1 : 0;
    book.SetItemFlags(j.id, nullptr, &sealedBit);
    {
        std::lock_guard lock(csAppend);
        nAppendCnt[kAppData] += j.T;
    }
    {
        std::lock_guard pos(csPos);
        nDataEnd += j.T;
    }
    if (nVerMajor * 100 + nVerMinor >= 1100 && rinf.GetCount() > 0)
        rinf.SetLastEndPos(j.P + j.T);
}

bool CWorkFile::AppendAttach(uint32_t id, bool finish, const std::string& givenPath)
{
    AttachJob j;
    j.id = id;
    j.src = givenPath;
    auto failed = [&](const char* site) {
        if (site)
            g_MessErr.AddPoint(site);
        g_MessErr.PrefixText(IDS_WF_ATTACH_FAILED, 2, "\"" + j.src + "\"");
        if (finish)
            PostToView(WMUSER_BookItemAttach, intptr_t(id), 0);
        return false;
    };
    if (!CheckWritable("WFAPPENDATTACH1"))
        return failed("WFAPPENDATTACH2");
    std::lock_guard models(csModels);
    {
        std::lock_guard lock(csAppend);
        nAppendCnt[kAppData] = nAppendCnt[kAppAudio] = 0;
        nAppendCnt[kAppBaseAudio] = GetEndPos(false);
        nAppendCnt[kAppBaseData] = j.P = GetDataEnd(false);
    }
    std::string note;
    if (!AttachReadItem(j, &note) || !AttachOpenSource(j))
        return failed(nullptr);
    uint32_t oldFlags = 0;
    bool reopened = false;
    if (!ReopenForWrite(&oldFlags, &reopened, nullptr))
        return failed("WFAPPENDATTAC13");
    struct ModeBack {
        CWorkFile& wf;
        uint32_t flags;
        bool reopened;
        ~ModeBack() { wf.RestoreOpenMode(flags, reopened, nullptr); }
    } modeBack {*this, oldFlags, reopened};

    if (!AttachBegin(j))
        return failed("WFAPPENDATTAC18");
    book.SetItemPos(id, book.GetItemPos(id), int64_t(j.P));
    AttachInfoBlock(j, note);
    // Room for the record and a new "data#end" before the footers, the record, then the
    // footers behind it: a complete recording after each step, and one journal over all three.
    const char* site = nullptr;
    if (!WriteFinRec(j.T + 8))
        site = "WFAPPENDATTAC14";
    else if (!AttachWriteRecord(j))
        site = "WFAPPENDATTAC16";
    else if (AttachCommit(j), !WriteFinRec(0))
        site = "WFAPPENDATTAC17";
    if (site) {
        AttachRollBack(j);
        return failed(site);
    }
    {
        std::lock_guard file(csFile);
        hvk.EndJournaledWrite(true);
    }
    if (finish) {
        ClearModified();
        // This attachment is stored as wished; seal work the model still has keeps its mark.
        book.SealChanged = book.CheckSealState() != 0;
        PostToView(WMUSER_BookItemAttach, intptr_t(id), 1);
    }
    return true;
}

bool CWorkFile::AttachBegin(AttachJob& j)
{
    std::lock_guard file(csFile);
    j.chunks = hvk.m_chunks;
    j.csum = hvk.m_csum;
    j.dataLen = hvk.m_nDataLen;
    rinf.SaveRInf(&j.rinf);
    j.itemDataPos = book.GetItemDataPos(j.id);
    // Everything the append writes lies from the old "data#end" on.
    COneErrInfo oe;
    if (!hvk.BeginJournaledWrite(nDataOffset + j.P, &oe)) {
        g_MessErr.SetFromOneErr("WFAPPENDATTAC19", &oe);
        return false;
    }
    return true;
}

void CWorkFile::AttachRollBack(const AttachJob& j)
{
    std::lock_guard file(csFile);
    hvk.EndJournaledWrite(false);
    hvk.m_chunks = j.chunks;
    hvk.m_csum = j.csum;
    hvk.m_nDataLen = j.dataLen;
    rinf.LoadRInf(j.rinf);
    book.SetItemPos(j.id, book.GetItemPos(j.id), j.itemDataPos);
    {
        std::lock_guard lock(csAppend);
        nAppendCnt[kAppData] = 0;
    }
    std::lock_guard pos(csPos);
    nDataEnd = j.dataLen;
}

bool CWorkFile::GetAttachInfo(
    CMessError* err, uint32_t id, uint64_t* fileOffset, uint64_t* size, std::string* path, uint32_t* flags)
{
    CMessError& e = err ? *err : g_MessErr;
    if (!hvk.GetFile() || !hvk.GetFile()->IsOpen())
        return false;
    const uint64_t P = uint64_t(book.GetItemDataPos(id));
    CFileSealStore store(hvk.GetFile(), nDataOffset, csFile, &e);
    AttachInfo a;
    if (!GetAttachRecord(store, P, a, &e)) {
        e.AddTextExt(FormatStr("pos=%llu id=%08X", static_cast<unsigned long long>(P), id));
        return false;
    }
    if (fileOffset)
        *fileOffset = nDataOffset + a.dataPos;
    if (size)
        *size = a.size;
    if (path)
        *path = a.path;
    if (flags)
        *flags = a.flags;
    return true;
}

bool CWorkFile::ExtractAttach(CMessError* err, uint32_t id, std::string* outPath, const std::string& folderIn)
{
    CMessError& e = err ? *err : g_MessErr;
    if (!outPath || !hvk.GetFile() || !hvk.GetFile()->IsOpen())
        return false;
    std::string local;
    if (bWebEditing && pWebAttach && pWebAttach->FindAttachment(id, &local))
        return ExtractWebAttach(&e, id, local, folderIn, outPath);
    uint64_t size = 0;
    uint32_t flags = 0;
    if (!GetAttachInfo(&e, id, nullptr, &size, nullptr, &flags))
        return false;
    const std::string folder = folderIn.empty() ? AttachPrivateFolder(&e) : folderIn;
    if (folder.empty() || !CheckFreeSpace(folder, size, "WFEXTRACTATTAC1", e))
        return false;
    const std::string contentKey = (flags & 2) && bPassword ? key.GetKey() : std::string();
    CFileSealStore store(hvk.GetFile(), nDataOffset, csFile, &e);
    if (!ExtractAttachRecord(store, uint64_t(book.GetItemDataPos(id)), contentKey, folder, *outPath, &e))
        return false;
    AddToOpenAttachList(*outPath);
    return true;
}

// An attachment uploaded during server editing: its kept local copy, copied under the item's
// file name into the attachment folder (only the user may read it).
bool CWorkFile::ExtractWebAttach(
    CMessError* err, uint32_t id, const std::string& local, const std::string& folderIn, std::string* outPath)
{
    std::string name;
    if (!book.GetItemAttach(id, nullptr, nullptr, nullptr, nullptr, &name) || name.empty())
        name = std::filesystem::path(local).filename().string();
    const std::string folder = folderIn.empty() ? AttachPrivateFolder(err) : folderIn;
    if (folder.empty())
        return false;
    std::filesystem::path file = std::filesystem::path(name).filename();
    if (file.empty() || file == "." || file == "..")
        file = std::filesystem::path(local).filename();
    const std::filesystem::path target = std::filesystem::path(folder) / file;
    std::error_code ec;
    std::filesystem::copy_file(local, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec)
        std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, ec);
    if (ec) {
        err->SetError("WFEXTRACTWEBAT1", uint32_t(ec.value()), {}, target.string());
        return false;
    }
    *outPath = target.string();
    AddToOpenAttachList(*outPath);
    return true;
}

bool CWorkFile::DeleteAttachData(CMessError* err, uint64_t P)
{
    CMessError& e = err ? *err : g_MessErr;
    if (bWebEditing)
        return true; // the server deletes its own copy
    if (!hvk.GetFile() || !hvk.GetFile()->IsOpen())
        return false;
    if (!CheckWritable("WFDELETEATTACH1", &e))
        return false;
    uint32_t oldFlags = 0;
    bool reopened = false;
    if (!ReopenForWrite(&oldFlags, &reopened, &e))
        return false;
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    const bool entrySums = bNotExported && v >= 1100;
    bool ok = true;
    CFileSealStore store(hvk.GetFile(), nDataOffset, csFile, &e);
    AttachInfo a;
    {
        std::lock_guard file(csFile);
        ok = GetAttachRecord(store, P, a, &e);
        if (ok) {
            // Marked deleted first: a blanking cut short leaves a record that says so.
            uint8_t oldB[4], newB[4];
            HvkLe::PutU32(oldB, a.flags);
            HvkLe::PutU32(newB, a.flags | 1);
            if (entrySums && !SealUpdateEntrySums(rinf, P + 20, oldB, newB, 4, true, &e))
                ok = false;
            else if (!store.WriteAt(P + 20, newB, 4))
                ok = false;
            else if (v >= 602)
                hvk.m_csum.data += CalcChecksum(newB, 4, P + 32) - CalcChecksum(oldB, 4, P + 32);
        }
    }
    std::vector<uint8_t> old(kAttachPiece);
    const std::vector<uint8_t> zeros(kAttachPiece, 0);
    for (uint64_t at = 0; ok && at < a.size;) {
        const size_t n = size_t(std::min<uint64_t>(kAttachPiece, a.size - at));
        const uint64_t pos = a.dataPos + at;
        std::lock_guard file(csFile);
        if (!store.ReadAt(pos, old.data(), n) || !store.WriteAt(pos, zeros.data(), n)) {
            if (!e.IsError())
                e.SetError("WFDELETEATTACH2", 30);
            ok = false;
            break;
        }
        if (v >= 602)
            hvk.m_csum.data -= CalcChecksum(old.data(), uint32_t(n), pos + 12);
        if (entrySums)
            SealUpdateEntrySums(rinf, pos, old.data(), zeros.data(), n, false, &e);
        at += n;
    }
    if (!ok && !e.IsError())
        e.SetError("WFDELETEATTACH3", kAttachErrBadRecord);
    if (!RestoreOpenMode(oldFlags, reopened, &e))
        ok = false;
    return ok;
}

void CWorkFile::LoadAttachStates()
{
    IMPfFile* f = hvk.GetFile();
    if (pIFile || !f || !f->IsOpen())
        return;
    const uint64_t dataEnd = GetDataEnd(true);
    for (const CBookItem& it : book.GetItemsCopy()) {
        if (it.Kind() != BK_ATTACH)
            continue;
        // The chunk stores the wished flags: what the data are now only their record tells.
        const uint64_t P = uint64_t(it.DataPos);
        CMessError err;
        CFileSealStore store(f, nDataOffset, csFile, &err);
        AttachInfo a;
        if (it.DataPos < 0 || P >= dataEnd || !GetAttachRecord(store, P, a, &err)) {
            Log("LoadAttachStates: id=%08X pos=%lld kept [%s]\r\n", it.Id, static_cast<long long>(it.DataPos),
                err.GetText().c_str());
            continue;
        }
        const int sealed = (a.flags & 2) ? 1 : 0;
        book.SetItemFlags(it.Id, nullptr, &sealed);
    }
}
