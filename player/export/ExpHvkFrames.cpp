/*
 * Holds frames on disk between the thread that produces them and the export that needs them in
 * order. StoreExpFrame appends the bytes to the stream's block file and their block, length and
 * position to its list; TakeFirst gives frames back from the front only, and frees the block. A
 * stream takes frames only after Open has given it a file, and its file and list change together
 * under its own lock.
 */
#include "ExpHvkFrames.h"

#include "AppInfo.h"
#include "FileException.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "VidFrame.h"

namespace {
constexpr uint32_t kFrameArea = 1u << 20;
}

bool CWorkFile::ExpHvkFrames::Open(int stream, const std::string& folder)
{
    auto f = std::make_unique<CIntermReusFile>(kFrameArea, 4, 2, 2);
    const uint32_t code = f->CreateUniqueFile(folder, CAppInfo().GetShortName(), ".tmp", 5, false);
    if (code != 0) {
        g_MessErr.SetError("N6BI3QMFAOQMBAM", code, {}, FormatStr("[%s]\r\n", folder.c_str()));
        return false;
    }
    // The file is created before the lock is taken, so a failure leaves the stream's present file
    // and list as they were.
    std::lock_guard lock(locks[size_t(stream)]);
    files[size_t(stream)] = std::move(f);
    lists[size_t(stream)].clear();
    return true;
}

int CWorkFile::ExpHvkFrames::TakeFirst(int stream, uint64_t pos, std::vector<uint8_t>& out)
{
    std::lock_guard lock(locks[size_t(stream)]);
    auto& list = lists[size_t(stream)];
    if (list.empty())
        return 0;
    const Frame f = list.front();
    if (f.pos != pos)
        return -1;
    out.resize(f.length);
    files[size_t(stream)]->ReadBlk(f.block, out.data(), f.length);
    files[size_t(stream)]->FreeBlk(f.block);
    list.pop_front();
    return 1;
}

bool CWorkFile::StoreExpFrame(int stream, const structVidFrame* frame, CMessError* err)
{
    CMessError& e = err ? *err : g_MessErr;
    // This copy holds a reference for the whole call, so the lock and the file used below stay
    // alive.
    const std::shared_ptr<ExpHvkFrames> t = pExpFrames;
    if (!frame || !t || stream < 0 || stream >= 32)
        return false;
    if (!frame->pData && !frame->nSize)
        return true; // an end-of-stream notice: nothing to store
    std::lock_guard lock(t->locks[size_t(stream)]);
    CIntermReusFile* file = t->files[size_t(stream)].get();
    if (!file)
        return false;
    try {
        // The write comes first: if it throws, the list gets no entry for a block that was never
        // filled.
        const uint64_t block = file->WriteBlk(frame->pData, frame->nSize);
        t->lists[size_t(stream)].push_back({block, frame->nSize, frame->nFilePos});
    } catch (...) {
        if (!e.SetFromException("R467TQU08EWV307"))
            throw;
        e.AddTextExt(FormatStr("stream=0x%X, size=0x%X, pos=0x%llX", unsigned(stream), unsigned(frame->nSize),
            (unsigned long long)frame->nFilePos));
        return false;
    }
    return true;
}
